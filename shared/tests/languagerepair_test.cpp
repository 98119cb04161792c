#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "languagerepair.h"
#include "regsettings.h"
#include "sessionend.h"

namespace {

std::string Key(int languageId) { return "Repair Test\\" + std::to_string(languageId); }

}  // namespace

// A logout or kill during the start-up's pass over the languages stops it before the next
// language; what the languages before it wrote is stored. Run apart, since the signal ends the
// whole test program's session.
TEST(LanguageRepairDeathTest, ASessionEndStopsThePassBetweenLanguages) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::ui::EndSessionOnSignals([] {});
        SpeechSettings settings;
        for (int id : {1031, 1033, 1036}) {
          auto record = std::make_unique<LanguageRecord>();
          record->languageId = id;
          settings.languages[static_cast<std::size_t>(settings.languageCount++)] = std::move(record);
        }
        std::vector<int> repaired;
        RepairEachLanguage(settings, [&](LanguageRecord& record) {
          repaired.push_back(record.languageId);
          RegWriteValue(Key(record.languageId).c_str(), "Seen", "yes", REG_SZ);
          // The signal comes while the second language is written.
          if (repaired.size() == 2) std::raise(SIGTERM);
        });
        const bool stored = RegReadValue(Key(1031).c_str(), "Seen") == "yes" &&
                            RegReadValue(Key(1033).c_str(), "Seen") == "yes" &&
                            RegReadValue(Key(1036).c_str(), "Seen").empty();
        std::exit(repaired == std::vector<int>{1031, 1033} && stored ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
