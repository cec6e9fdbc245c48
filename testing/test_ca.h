#pragma once
// A throw-away certificate authority and a server certificate for 127.0.0.1 / localhost,
// written as PEM files into a fresh temporary folder (removed with the object).
#include <string>

namespace korvane::testing {

class TestCa {
 public:
  // A CA named `ca_name` and a server certificate it signs.
  explicit TestCa(const std::string& ca_name = "Korvane Test CA");
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  const std::string& dir() const { return dir_; }
  const std::string& ca_file() const { return ca_file_; }
  const std::string& cert_file() const { return cert_file_; }
  const std::string& key_file() const { return key_file_; }

 private:
  std::string dir_, ca_file_, cert_file_, key_file_;
};

}  // namespace korvane::testing
