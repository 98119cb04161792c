#pragma once
// Insert/Modify Tags: the Insert Tags dialog on the tag at the caret, which it then replaces, or
// on a new tag for the selection; a double click on a tag in the editor opens it as well.
#include <QString>
#include <functional>

class CommandWindow;
class CSettings;
class QTextEdit;

class CTagEdit {
 public:
  // Gives the window its "Insert Tags" command. documentPath: the open document's path (audio
  // tags are written relative to its folder).
  CTagEdit(CommandWindow& window, CSettings& settings, QTextEdit* editor, std::function<QString()> documentPath);

  // A new tag at the selection, or the tag at the caret changed.
  void OnInsertTags();
  // A double click in the editor on a tag (tags on, not reading) changes that tag.
  void OnEditorDblClk();

 private:
  // Runs the dialog on the tag at the caret, or (unless onlyOnATag) for a new one.
  void EditTag(bool onlyOnATag);

  CommandWindow& m_window;
  CSettings& m_settings;
  QTextEdit* m_editor;
  std::function<QString()> m_documentPath;
};
