// Linked into every test program: before anything runs, the user's config, data, cache and
// runtime directories point into a fresh directory of this run, removed at exit. No test reads
// or leaves files in the home folder, and no run sees files of an earlier one.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

struct TestHome {
    TestHome()
    {
        // A test that starts itself again (as a second copy of the program) shares the home of
        // the run that started it.
        if (qEnvironmentVariableIsSet("NORVA_TEST_HOME"))
            return;
        std::string pattern =
            (QDir::tempPath() + QStringLiteral("/norva-test-home-XXXXXX")).toStdString();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = QString::fromStdString(pattern);
        const char *dirs[][2] = {{"XDG_CONFIG_HOME", "config"},
                                 {"XDG_DATA_HOME", "data"},
                                 {"XDG_CACHE_HOME", "cache"},
                                 {"XDG_RUNTIME_DIR", "runtime"}};
        for (const auto &d : dirs) {
            const QString path = root + QLatin1Char('/') + QLatin1String(d[1]);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
            qputenv(d[0], path.toLocal8Bit());
        }
        qputenv("NORVA_TEST_HOME", root.toLocal8Bit());
    }
    ~TestHome()
    {
        if (!root.isEmpty())
            QDir(root).removeRecursively();
    }
    QString root;
};

const TestHome g_home;

} // namespace
