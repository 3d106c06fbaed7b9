// "config.dat" in the user's config directory: the Link X and Link EQ groups, 144 bytes.
//   0: linkX[12] (int32), 48: 48 reserved bytes kept as read, 96: linkEQ[12] (int32).
#pragma once

#include "gcsx_param.h"

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <array>

class LinkConfig
{
public:
    static constexpr int kBytes = 144;
    static constexpr int kGroups = 5; // link groups 1-5; 0 is none
    // Exactly the file's size, every group 0 to 5.
    static bool validImage(const QByteArray &bytes);
    static QString defaultPath();
    // Earlier versions kept the file in the directory the program was started from. On the
    // first start with none in the config directory, one found there that is a valid link file
    // is moved over (and the move logged); anything else stays where it is. True when moved.
    static bool takeOverOldFile(const QString &oldPath, const QString &newPath = defaultPath());

    // Reads the file into the store's link arrays; a missing, unreadable or short file resets
    // all groups and bridges to 0 and is written anew. True when the file was read.
    bool load(const QString &path = defaultPath());
    // Writes the first outputCount groups of each kind; false when the file cannot be written.
    bool save(const QString &path = defaultPath());

    const QByteArray &image() const { return m_image; }

    // The Link EQ group of each channel as the file holds it, all 0 when it is missing or not
    // a valid link file. Reads only: nothing is created or reset.
    static std::array<int, kChannels> readEqGroups(const QString &path = defaultPath());

private:
    QByteArray m_image = QByteArray(kBytes, '\0');
};

// Where the program keeps a file of its own: in the platform's directory of that kind, created
// when missing; on Windows the current directory, as the program always did there.
QString programFilePath(QStandardPaths::StandardLocation where, const QString &name);

// Marks a file hidden where the platform has such an attribute (Windows); elsewhere nothing.
void setHiddenAttribute(const QString &path);
