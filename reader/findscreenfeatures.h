#pragma once
// Plugs find and replace ("&Find...", "Find &Next", "&Replace...") and full-screen reading
// ("F&ull screen") into the main window.
#include <memory>

class CFindReplace;
class CFullScreen;
class CMainDialog;
class CSettings;

class CFindScreenFeatures {
 public:
  CFindScreenFeatures(CMainDialog& dialog, CSettings& settings);
  ~CFindScreenFeatures();

  CFindReplace& Find() { return *m_find; }
  CFullScreen& FullScreen() { return *m_fullScreen; }

 private:
  std::unique_ptr<CFindReplace> m_find;
  std::unique_ptr<CFullScreen> m_fullScreen;
};
