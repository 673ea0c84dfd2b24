# Reads what corvanta-cli itself lists in its --help, for the tests that keep
# the man page and the completion scripts in step with the program.
# Sourced; needs the variable cli (the program's path).

# The subcommands "corvanta-cli --help" lists, one a line.
help_subcommands() {
  "$cli" --help | awk '/^[A-Za-z].*:$/ { section = $0; next }
                       section == "Subcommands:" && /^  [a-z]/ { print $1 }'
}

# The options "corvanta-cli $1 --help" lists, one a line ("-o" and
# "--output" apart), sorted.
help_options() {
  "$cli" "$1" --help | awk '/^[A-Za-z].*:$/ { section = $0; next }
    section == "Options:" && /^  -/ {
      n = split($1, names, ",")
      for (i = 1; i <= n; i++) if (names[i] ~ /^-/) print names[i]
    }' | sort -u
}
