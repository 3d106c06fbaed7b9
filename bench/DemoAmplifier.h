// The demo amplifier behind a service, read as the program reads it, for the benchmarks that
// play through the virtual car (the parameter store initialised first).
#pragma once

#include "DemoTuning.h"
#include "ParamStore.h"
#include "SimBackend.h"
#include "VirtualAmp.h"
#include "dspctrlservice.h"

#include <cstdio>
#include <cstring>
#include <memory>

struct DemoAmplifier {
    std::shared_ptr<VirtualAmp> amp = std::make_shared<VirtualAmp>();
    dspctrlservice service{nullptr, std::make_unique<SimBackend>(amp)};

    // The demo tune on it, read into the working copy; false (and said) when it did not
    // answer.
    bool open()
    {
        applyDemoTuning(*amp);
        QObject::connect(&service, &dspctrlservice::updateSceneParams,
                         [](gcsx_param *p) { std::memcpy(&paramStore().param, p, kParamBytes); });
        service.usbcon(true);
        if (service.isOpen() && service.syncAll())
            return true;
        std::printf("the virtual amplifier did not answer\n");
        return false;
    }
};
