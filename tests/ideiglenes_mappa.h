// Test helper: a fixture with a private scratch folder of its own, made fresh
// for each test and removed after it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kapcsolo::teszt {

template <class Alap = testing::Test>
class ideiglenes_mappa : public Alap {
 protected:
  void SetUp() override {
    std::string minta = (std::filesystem::temp_directory_path() / "kapcsolo_XXXXXX").string();
    ASSERT_NE(mkdtemp(minta.data()), nullptr);
    dir_ = minta;
  }
  void TearDown() override {
    std::error_code hiba;
    std::filesystem::remove_all(dir_, hiba);
  }

  std::filesystem::path dir_;
};

}  // namespace kapcsolo::teszt
