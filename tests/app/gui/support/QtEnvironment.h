#pragma once
// A test program's QApplication, made before the first test and deleted after the last (not
// left to the process exit), so that the font cache the widgets fill is released before the leak
// check. Register it once per program with AddGlobalTestEnvironment.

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

}  // namespace korv::test
