#include <gtest/gtest.h>

#include "windowplacement.h"

TEST(WindowPlacement, ParsesTheStoredRectangle) {
  struct Case {
    std::string text;
    std::optional<QRect> frame;
  };
  const Case cases[] = {
      {"100,50,740,530", QRect(100, 50, 640, 480)},
      {"0,0,640,480", QRect(0, 0, 640, 480)},
      {"-8,-8,1032,776", QRect(-8, -8, 1040, 784)},
      {" 10, 20 ,110,220", QRect(10, 20, 100, 200)},
      {"1,2,3", std::nullopt},
      {"", std::nullopt},
      {"garbage", std::nullopt},
      {"100,100,50,300", std::nullopt},  // right left of left
      {"0,0,640,0", std::nullopt},
      // Stored numbers are outside input: sizes that do not fit an int are no rectangle.
      {"-2147483648,0,2147483647,10", std::nullopt},
      {"0,-2147483648,10,2147483647", std::nullopt},
      {"99999999999999999999,0,1,1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFrameRectangle(c.text), c.frame) << c.text;
}

TEST(WindowPlacement, FormatsWhatItParses) {
  const QRect frame(100, 50, 640, 480);
  EXPECT_EQ(FormatFrameRectangle(frame), "100,50,740,530");
  EXPECT_EQ(ParseFrameRectangle(FormatFrameRectangle(frame)), frame);
}

TEST(WindowPlacement, RestoresOnlyOntoAScreen) {
  const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  EXPECT_EQ(RestoredFrame("100,50,740,530", screens), QRect(100, 50, 640, 480));
  EXPECT_EQ(RestoredFrame("2000,100,2600,500", screens), QRect(2000, 100, 600, 400));
  // Its top edge only just on the first screen still counts: the user can grab it.
  EXPECT_EQ(RestoredFrame("-600,-10,10,400", screens), QRect(-600, -10, 610, 410));
  // On a display that is gone, or unreadable: the default size at the first screen's corner.
  EXPECT_EQ(RestoredFrame("4000,100,4600,500", screens), QRect(0, 0, 640, 480));
  EXPECT_EQ(RestoredFrame("100,1070,300,1400", {QRect(50, 20, 800, 600)}), QRect(50, 20, 640, 480));
  EXPECT_EQ(RestoredFrame("x", screens), QRect(0, 0, 640, 480));
}

TEST(WindowPlacement, HugeStoredNumbersShrinkToTheScreen) {
  const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  struct Case {
    const char* stored;
    QRect frame;
  };
  const Case cases[] = {
      {"-2147483648,0,2147483647,10", QRect(0, 0, 1920, 10)},
      {"100,-5,300,2147483647", QRect(100, 0, 200, 1080)},
      {"-2147483648,-2147483648,2147483647,2147483647", QRect(0, 0, 640, 480)},  // top edge off
      {"2000,10,99999999999,500", QRect(1920, 10, 1280, 490)},
      {"-99999999999,5,99999999999,7", QRect(0, 5, 1920, 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(RestoredFrame(c.stored, screens), c.frame) << c.stored;
}
