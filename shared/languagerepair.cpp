/*
 * Runs each language's repair inside one registry transaction, which is committed even when a
 * session end stops the loop early.
 */
#include "languagerepair.h"

#include "registry.h"
#include "sessionend.h"

void RepairEachLanguage(SpeechSettings& settings, const std::function<void(LanguageRecord&)>& repair) {
  plat::registry::Transaction together;
  for (int i = 0; i < settings.languageCount && !plat::ui::SessionEnding(); ++i) repair(*settings.Language(i));
  together.Commit();
}
