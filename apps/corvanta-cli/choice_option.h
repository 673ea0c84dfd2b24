#pragma once

// Options that take one word of a fixed set ("--flavour survey"). A word
// outside the set is a usage error that names the option and lists the
// words it takes: "--flavour must be one of: survey, report; not "bogus"".

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text_helpers.h"

namespace corvanta::cli {

// The parse error of a word outside an option's set; its text is the whole
// message, without the parser's own prefix.
class ChoiceError : public CLI::ParseError {
 public:
  explicit ChoiceError(std::string message)
      : CLI::ParseError("ChoiceError", std::move(message), CLI::ExitCodes::ValidationError) {}
};

// "OPTION must be one of: A, B, C; not "WORD"".
std::string choiceErrorText(std::string_view option, const std::vector<std::string>& words, std::string_view given);

// The transform of an option that takes one of `choices` (word and value
// pairs, listed in messages and help in their order); words are compared
// without case. `option` names the option in the message ("--flavour").
template <typename Choices>
CLI::Validator choiceOf(std::string option, const Choices& choices) {
  std::vector<std::string> words;
  for (const auto& choice : choices) words.push_back(choice.first);
  // The mapping of a known word to what the option's type reads is the
  // parser's own.
  CLI::Validator mapping = CLI::Transformer(choices, CLI::ignore_case);
  std::string description = "{";
  for (const std::string& word : words) description += (description.size() > 1 ? "," : "") + word;
  description += "}";
  return CLI::Validator(
      [option = std::move(option), words, mapping](std::string& input) -> std::string {
        bool known = false;
        for (const std::string& word : words) known = known || equalsIgnoreCase(word, input);
        if (!known) throw ChoiceError(choiceErrorText(option, words, input));
        return mapping(input);
      },
      description);
}

}  // namespace corvanta::cli
