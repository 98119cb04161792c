#pragma once
// Control tags in the editor: switching them on and off, and stepping to the next and the
// previous tag.
#include <functional>

class CSettings;
class QTextEdit;
class QWidget;

class CTagCommands {
 public:
  CTagCommands(CSettings& settings, QTextEdit* editor, QWidget* window,
               std::function<void()> updateCommandStates);

  void OnEnableTags();
  void OnNextTag();
  void OnPreviousTag();

 private:
  void SelectInEditor(int start, int end);
  void ShowFinished();

  CSettings& m_settings;
  QTextEdit* m_editor;
  QWidget* m_window;
  std::function<void()> m_updateCommandStates;
};
