#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "programicons.h"

// Every program's icon is drawn at every size it is offered in, filled at its centre and
// see-through at its corners (the rounded square of the suite's icons); an unknown name draws
// nothing rather than some other program's icon.
TEST(ProgramIcons, EveryProgramIsDrawnAtEverySize) {
  for (const QString& name : ProgramIconNames()) {
    const QIcon icon = ProgramIcon(name);
    ASSERT_FALSE(icon.isNull()) << name.toStdString();
    for (int size : ProgramIconSizes()) {
      const QImage image = RenderProgramIcon(name, size);
      ASSERT_EQ(image.size(), QSize(size, size)) << name.toStdString() << " " << size;
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << name.toStdString() << " " << size;
      EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << name.toStdString() << " " << size;
      EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << name.toStdString() << " " << size;
    }
  }
  EXPECT_TRUE(ProgramIcon(QStringLiteral("reg")).isNull());
  EXPECT_TRUE(RenderProgramIcon(QStringLiteral("../parlanto"), 32).isNull());
}

// The four programs look different from one another in a menu.
TEST(ProgramIcons, ProgramsCanBeToldApart) {
  const QStringList names = ProgramIconNames();
  for (qsizetype a = 0; a < names.size(); ++a)
    for (qsizetype b = a + 1; b < names.size(); ++b)
      EXPECT_NE(RenderProgramIcon(names[a], 32), RenderProgramIcon(names[b], 32))
          << names[a].toStdString() << " " << names[b].toStdString();
}
