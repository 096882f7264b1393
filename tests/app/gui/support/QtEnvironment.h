#pragma once
// A test program's QApplication, made before the first test and deleted after the last (not
// left to the process exit), so that the font cache the widgets fill is released before the leak
// check. Including this registers it: once per program, however many of the program's test
// files include it (there may be only one application object).

#include <gtest/gtest.h>

#include <QApplication>

namespace korv::test {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "gui-test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};

inline ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace korv::test
