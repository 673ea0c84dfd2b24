#include "choice_option.h"

namespace corvanta::cli {

std::string choiceErrorText(std::string_view option, const std::vector<std::string>& words, std::string_view given) {
  std::string text(option);
  text += " must be one of: ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ", ";
    text += words[i];
  }
  text += "; not \"";
  text += given;
  text += "\"";
  return text;
}

}  // namespace corvanta::cli
