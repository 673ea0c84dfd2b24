#pragma once

// A locale whose decimal separator is a comma, for tests that show a text or
// a reading does not follow the process's locale. The tests install nothing:
// they use a locale the machine already has (or one the person running them
// names in CORVANTA_TEST_COMMA_LOCALE, or finds through LOCPATH) and skip
// when there is none.

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <array>
#include <optional>
#include <string>

namespace corvanta::testing {

// The name of the first installed locale with a decimal comma, if any.
inline std::optional<std::string> findCommaLocale() {
  std::array<const char*, 17> candidates = {nullptr,         "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8",
                                            "fr_FR.utf8",    "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8",
                                            "pt_BR.UTF-8",   "ru_RU.UTF-8", "pl_PL.UTF-8", "sv_SE.UTF-8",
                                            "da_DK.UTF-8",   "fi_FI.UTF-8", "cs_CZ.UTF-8", "de_DE",
                                            "fr_FR"};
  candidates[0] = ::getenv("CORVANTA_TEST_COMMA_LOCALE");
  for (const char* name : candidates) {
    if (name == nullptr) continue;
    const locale_t locale = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) continue;
    const std::string point = ::nl_langinfo_l(RADIXCHAR, locale);
    ::freelocale(locale);
    if (point == ",") return std::string(name);
  }
  return std::nullopt;
}

inline constexpr const char* kNoCommaLocale =
    "no locale with a decimal comma is installed (locale -a lists none of de_DE, fr_FR, nl_NL, ...); "
    "name one in CORVANTA_TEST_COMMA_LOCALE to run this test";

// While it lives, the whole process runs under `name` (setlocale(LC_ALL)),
// as a program that calls setlocale(LC_ALL, "") in a German or French
// session does; the previous locale comes back when it goes.
class ProcessLocale {
 public:
  explicit ProcessLocale(const std::string& name) {
    const char* current = ::setlocale(LC_ALL, nullptr);
    previous_ = current != nullptr ? current : "C";
    active_ = ::setlocale(LC_ALL, name.c_str()) != nullptr;
  }
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;
  ~ProcessLocale() { ::setlocale(LC_ALL, previous_.c_str()); }

  // Whether the locale was set and reads "1,5" as printf writes it.
  bool active() const { return active_ && std::string(::localeconv()->decimal_point) == ","; }

 private:
  std::string previous_;
  bool active_ = false;
};

}  // namespace corvanta::testing
