/*
 * Owns find-and-replace and full-screen for the main dialog, sends Find, Find Next and Replace to
 * the former, and turns search off during reading at each command-state update.
 */
#include "findscreenfeatures.h"

#include "commands.h"
#include "editorcontrol.h"
#include "findreplace.h"
#include "fullscreen.h"
#include "maindialog.h"
#include "readingstate.h"

CFindScreenFeatures::CFindScreenFeatures(CMainDialog& dialog, CSettings& settings)
    : m_find(std::make_unique<CFindReplace>(dialog.Editor(), &dialog)),
      m_fullScreen(std::make_unique<CFullScreen>(dialog, settings)) {
  dialog.SetCommandHandler(ID_FIND, [this] { m_find->OnFind(); });
  dialog.SetCommandHandler(ID_FIND_NEXT, [this] { m_find->OnFindNext(); });
  dialog.SetCommandHandler(ID_REPLACE, [this] { m_find->OnReplace(); });
  // The editor is not searched while it is being read.
  dialog.AddCommandStateHook([this] { m_find->SetSearchEnabled(!IsReading); });
}

// Defined here, where both owned types are complete, so the unique_ptr members can delete them.
CFindScreenFeatures::~CFindScreenFeatures() = default;
