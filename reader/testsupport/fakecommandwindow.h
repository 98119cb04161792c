#pragma once
// A stand-in for the main window in the tests of a room that reaches it through CommandWindow: a
// plain widget owns the dialogs, commands run the handlers the room gave them.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "commandwindow.h"

class FakeCommandWindow : public CommandWindow {
 public:
  QWidget* Window() override { return &widget; }
  void SetCommandHandler(int id, std::function<void()> handler) override { handlers[id] = std::move(handler); }
  void AddCommandStateHook(std::function<void()> hook) override { stateHooks.push_back(std::move(hook)); }
  void UpdateCommandStates() override {
    ++stateUpdates;
    for (const auto& hook : stateHooks) hook();
  }
  int RunModal(QDialog& dialog) override {
    ++modalRuns;
    return dialog.exec();
  }
  std::unique_ptr<ModalHold> HoldModal() override { return std::make_unique<ModalHold>(); }
  bool Finished() const override { return finished; }

  // Runs a command as the menus do; false when the room gave it no handler.
  bool Run(int id) {
    const auto it = handlers.find(id);
    if (it == handlers.end() || !it->second) return false;
    it->second();
    return true;
  }

  QWidget widget;
  std::map<int, std::function<void()>> handlers;
  std::vector<std::function<void()>> stateHooks;
  int stateUpdates = 0;
  int modalRuns = 0;
  bool finished = false;
};
