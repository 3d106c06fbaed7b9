// What the menus and the top bar's buttons ask the main window to do. The numbers are the
// ones the top bar reports (its buttons and the options menu's entries carry them).
#pragma once

enum class MenuCommand : int {
    Scenes = 1,
    Router = 2,
    Delay = 3,
    Microphone = 4,
    Upgrade = 11,
    FactoryReset = 12,
    About = 13,
    RemoteUpgrade = 14,
    English = 20,
    Russian = 21,
    SimplifiedChinese = 22,
    TraditionalChinese = 23,
};
