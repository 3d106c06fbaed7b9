// The main window on a virtual amplifier, synced, at a 1920x1080 placement: what the window
// benchmarks measure on. Settings, links and backups go to a folder of the run.
#pragma once

#include "MainLayout.h"
#include "ParamStore.h"
#include "SimBackend.h"
#include "TuneBackup.h"
#include "VirtualAmp.h"
#include "ampform.h"
#include "menuindex.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

struct BenchWindow {
    explicit BenchWindow(const char *bench)
    {
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        QDir::setCurrent(dir.path());
        TuneBackup::setRootDir(dir.filePath(QStringLiteral("backups")));
        initParamStore();
        amp->log = [](const QString &) {};
        w = std::make_unique<ampform>(std::make_unique<SimBackend>(amp));
        w->show();
        w->setGeometry(mainWindowPlacement(QRect(0, 0, 1920, 1080)));
        w->topBar()->usbcon(true);
        if (working().version == 0)
            std::fprintf(stderr, "%s: no sync with the virtual amplifier\n", bench);
    }
    bool synced() const { return working().version != 0; }

    QTemporaryDir dir;
    std::shared_ptr<VirtualAmp> amp = std::make_shared<VirtualAmp>(SimConfig());
    std::unique_ptr<ampform> w;
};
