#pragma once
// The hex editor as the window tests drive it through the prompt layer.
#include <gtest/gtest.h>

#include <functional>

#include "studio/gui/hex_edit_form.h"
#include "studio/gui/prompts.h"

namespace tessaly::test {

// When a command runs the editor: shows it, lets act do what the user does,
// and ends it with Cancel's result when act left it open.
inline void ScriptHexEditor(TScriptedPrompts& prompts, std::function<void(THexEditForm&)> act) {
  prompts.OnDialog = [act](QDialog& dialog) {
    auto* form = dynamic_cast<THexEditForm*>(&dialog);
    if (form == nullptr) {
      ADD_FAILURE() << "not the hex editor: " << dialog.windowTitle().toStdString();
      return static_cast<int>(QDialog::Rejected);
    }
    form->show();
    act(*form);
    if (form->isVisible()) form->done(QDialog::Rejected);
    return form->result();
  };
}

}  // namespace tessaly::test
