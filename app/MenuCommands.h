// The menu's commands: the floating windows opened where they belong, the upgrades, the factory
// reset and the languages.
#pragma once

#include "MenuCommand.h"

#include <QObject>

class ampform;

class MenuCommands : public QObject
{
    Q_OBJECT
public:
    explicit MenuCommands(ampform *window);

    void run(MenuCommand command);
    void showUpgradeWindow();

private:
    void factoryReset();

    ampform *m_w;
};
