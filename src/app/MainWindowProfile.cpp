// The window's side of device profiles: "Save profile...", "Compare with
// profile..." and "Restore profile..." in the reading display's menu.
#include "app/MainWindow.h"
#include "profile/FrmProfile.h"

#include <QAction>
#include <QMenu>

namespace orvant {

void MainWindow::installProfileCommands()
{
    profileCommands_ = std::make_unique<ProfileCommands>(
        ProfileCommands::Host{link_, detector_, logger_, messages_, this});
    MnuDisplay->addSeparator();
    struct MenuEntry {
        const char* name;
        const char* text;
        ProfileCommands::Kind kind;
    };
    const MenuEntry entries[] = {
        {"MnuSaveProfile", "Save profile...", ProfileCommands::Kind::Save},
        {"MnuCompareProfile", "Compare with profile...", ProfileCommands::Kind::Compare},
        {"MnuRestoreProfile", "Restore profile...", ProfileCommands::Kind::Restore},
    };
    std::vector<QAction*> actions;
    for (const MenuEntry& e : entries) {
        QAction* action = MnuDisplay->addAction(QString::fromLatin1(e.text));
        action->setObjectName(QString::fromLatin1(e.name));
        connect(action, &QAction::triggered, this, [this, kind = e.kind] { profileCommands_->run(kind); });
        actions.push_back(action);
    }
    // Without an identified detector, or while another operation holds the
    // line, the entries are greyed out and say why.
    connect(MnuDisplay, &QMenu::aboutToShow, this, [this, actions] {
        const QString why = profileCommands_->unavailable();
        for (QAction* action : actions) {
            action->setEnabled(why.isEmpty());
            action->setToolTip(why);
        }
    });
    MnuDisplay->setToolTipsVisible(true);
}

} // namespace orvant
