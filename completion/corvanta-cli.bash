# bash completion for corvanta-cli                       -*- shell-script -*-
#
# Installed as share/bash-completion/completions/corvanta-cli; to try it
# uninstalled: source completion/corvanta-cli.bash
#
# Completes the subcommands, each subcommand's options, the words of options
# that take a fixed set of them, and file names by the kind of file an option
# or argument takes (folders are always offered). tests/cli/completion_test.sh
# checks the option lists against each subcommand's --help.

_corvanta_cli_subcommands="info convert recover export-spectrum merge simulate heatmap report report-template kmz georef adapters scan gps spectrum collect help"

# The options of a subcommand.
_corvanta_cli_options() {
  case $1 in
    info) echo "--json" ;;
    convert) echo "--json --flavour --overwrite" ;;
    recover) echo "--json -o --output --overwrite" ;;
    export-spectrum) echo "--json --format -o --output --overwrite" ;;
    merge) echo "--json -o --output --force-unique --overwrite" ;;
    simulate) echo "--json -o --output --render-plan --seed --spectrum --points --overwrite" ;;
    heatmap) echo "--json -o --output --value --spectrum --channels --freq --ignore-24 --ignore-5 --aps --cells --detail --regions --units --area --z-range --size --estimate --grid-csv --overwrite" ;;
    report) echo "--json -o --output --format --survey --image-res --paper --units --temp-dir --monochrome --overwrite" ;;
    report-template) echo "--json -o --output --map --units --overwrite" ;;
    kmz) echo "--json -o --output --set --list-keys --units --temp-dir --overwrite" ;;
    georef) echo "--json -o --output --set --clear --units --overwrite" ;;
    adapters) echo "--json" ;;
    scan) echo "--adapter --json --count --interval --simulate --at" ;;
    gps) echo "--source --port --baud --gpsd --count --survey --json" ;;
    spectrum) echo "--band --count --json -o --output --overwrite --simulate --at" ;;
    collect) echo "-o --output --gps --nav-unit --simulate --source --port --baud --gpsd --georef --template --at --stride --seed --spectrum --time-scale --map --scale --duration --adapter --overwrite --json" ;;
  esac
  echo "-h --help -q --quiet -v --verbose"
}

# What the value of option $2 of subcommand $1 is: "words:W1 W2 ..." for a
# fixed set, "files:EXT|EXT" for files of those extensions, "files:" for any
# file, "dirs", "kmz-keys", "adapters", "text" for free text, or nothing when
# the option takes no value.
_corvanta_cli_value() {
  local pictures="png|jpg|jpeg|bmp"
  case $1:$2 in
    convert:--flavour) echo "words:survey report" ;;
    export-spectrum:--format) echo "words:wsr24 wsr5 csv" ;;
    export-spectrum:-o | export-spectrum:--output) echo "files:wsr|csv" ;;
    recover:-o | recover:--output | merge:-o | merge:--output | simulate:-o | simulate:--output | georef:-o | georef:--output) echo "files:cvs" ;;
    simulate:--render-plan | heatmap:-o | heatmap:--output) echo "files:$pictures" ;;
    simulate:--seed | simulate:--points) echo "text" ;;
    heatmap:--value) echo "words:snr signal noise rx-errors tx-errors collisions multi-collisions rtt" ;;
    heatmap:--spectrum) echo "words:max avg" ;;
    heatmap:--aps) echo "words:All Associated Non-Associated Networked Non-Networked" ;;
    heatmap:--cells) echo "words:strongest all" ;;
    heatmap:--grid-csv) echo "files:csv" ;;
    heatmap:--channels | heatmap:--freq | heatmap:--detail | heatmap:--regions | heatmap:--area | heatmap:--z-range | \
      heatmap:--size) echo "text" ;;
    *:--units) echo "words:feet metres" ;;
    report:-o | report:--output) echo "files:html|htm|pdf" ;;
    report:--format) echo "words:html pdf" ;;
    report:--survey) echo "files:cvs" ;;
    report:--image-res) echo "words:0 1 2" ;;
    report:--paper) echo "words:letter a4" ;;
    *:--temp-dir) echo "dirs" ;;
    report-template:-o | report-template:--output) echo "files:cvr" ;;
    report-template:--map) echo "files:$pictures|gif|tif|tiff" ;;
    kmz:-o | kmz:--output) echo "files:kmz" ;;
    kmz:--set) echo "kmz-keys" ;;
    georef:--set) echo "text" ;;
    scan:--adapter) echo "adapters" ;;
    scan:--simulate) echo "files:json" ;;
    scan:--count | scan:--interval | scan:--at) echo "text" ;;
    gps:--source) echo "words:serial garmin gpsd" ;;
    gps:--port) echo "files:" ;;
    gps:--baud) echo "words:2400 4800 9600 14400 19200 38400 57600 115200" ;;
    gps:--gpsd | gps:--count) echo "text" ;;
    gps:--survey) echo "files:cvs" ;;
    spectrum:--band) echo "words:24 5 both" ;;
    spectrum:-o | spectrum:--output) echo "files:wsr" ;;
    spectrum:--simulate) echo "files:json" ;;
    spectrum:--count | spectrum:--at) echo "text" ;;
    collect:-o | collect:--output | collect:--template) echo "files:cvs" ;;
    collect:--simulate) echo "files:json" ;;
    collect:--source) echo "words:serial garmin gpsd" ;;
    collect:--port) echo "files:" ;;
    collect:--baud) echo "words:2400 4800 9600 14400 19200 38400 57600 115200" ;;
    collect:--map) echo "files:$pictures|gif|tif|tiff" ;;
    collect:--adapter) echo "adapters" ;;
    collect:--gpsd | collect:--georef | collect:--at | collect:--stride | collect:--seed | collect:--time-scale | collect:--scale | collect:--duration) echo "text" ;;
  esac
}

# The kind of file the arguments (not options) of a subcommand name.
_corvanta_cli_argument_files() {
  case $1 in
    info | convert | export-spectrum | merge | heatmap | report-template | kmz | georef) echo "cvs" ;;
    recover) echo "journal" ;;
    simulate) echo "json" ;;
    report) echo "cvr" ;;
    *) return 1 ;;
  esac
}

# Sets COMPREPLY to the folders and, when $1 is not "-", the files whose
# extension is one of $1 ("png|jpg", letter case aside; empty: every file)
# that start with $2.
_corvanta_cli_files() {
  local extensions=$1 current=$2 name extension
  local -a names
  COMPREPLY=()
  mapfile -t names < <(compgen -f -- "$current")
  for name in "${names[@]}"; do
    if [[ -d $name ]]; then
      COMPREPLY+=("$name")
      continue
    fi
    [[ $extensions == - ]] && continue
    if [[ -n $extensions ]]; then
      [[ $name == *.* ]] || continue
      extension=${name##*.}
      [[ "|${extensions,,}|" == *"|${extension,,}|"* ]] || continue
    fi
    COMPREPLY+=("$name")
  done
  # Only while bash completes (not when a test calls the function).
  compopt -o filenames 2>/dev/null
  return 0
}

_corvanta_cli() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD - 1]:-}
  # "--units=me": bash splits at "=", so the option is two words back.
  if [[ $current == = ]]; then
    current=""
  elif [[ $previous == = && COMP_CWORD -ge 2 ]]; then
    previous=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()

  # Find the subcommand and whether the word before the cursor is an option
  # that waits for its value.
  local command="" word index=1 value=""
  while ((index < COMP_CWORD)); do
    word=${COMP_WORDS[index]}
    if [[ -z $command ]]; then
      [[ $word != -* ]] && command=$word
    elif [[ $word == -* && ${COMP_WORDS[index + 1]:-} == = ]]; then
      index=$((index + 1))
    elif [[ $word == -* && $word != *=* && -n $(_corvanta_cli_value "$command" "$word") ]]; then
      # The next word is this option's value.
      index=$((index + 1))
    fi
    index=$((index + 1))
  done

  if [[ -z $command ]]; then
    if [[ $current == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--help --version -q --quiet -v --verbose" -- "$current")
    else
      mapfile -t COMPREPLY < <(compgen -W "$_corvanta_cli_subcommands" -- "$current")
    fi
    return 0
  fi
  if [[ $command == help ]]; then
    if [[ $current == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "-h --help" -- "$current")
    elif ((COMP_CWORD == 2)); then
      mapfile -t COMPREPLY < <(compgen -W "${_corvanta_cli_subcommands% help}" -- "$current")
    fi
    return 0
  fi

  if [[ $previous == -* ]]; then
    value=$(_corvanta_cli_value "$command" "$previous")
  fi
  case $value in
    words:*)
      mapfile -t COMPREPLY < <(compgen -W "${value#words:}" -- "$current")
      return 0
      ;;
    files:*)
      _corvanta_cli_files "${value#files:}" "$current"
      return 0
      ;;
    dirs)
      _corvanta_cli_files - "$current"
      return 0
      ;;
    kmz-keys)
      local keys
      keys=$("${COMP_WORDS[0]}" kmz --list-keys 2>/dev/null | cut -f 1)
      mapfile -t COMPREPLY < <(compgen -W "$keys" -S = -- "$current")
      compopt -o nospace 2>/dev/null
      return 0
      ;;
    adapters)
      local adapters="" path
      for path in /sys/class/net/*/wireless; do
        [[ -e $path ]] && path=${path%/wireless} && adapters+=" ${path##*/}"
      done
      mapfile -t COMPREPLY < <(compgen -W "$adapters" -- "$current")
      return 0
      ;;
    text) return 0 ;;
  esac

  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_corvanta_cli_options "$command")" -- "$current")
    return 0
  fi
  local kind
  if kind=$(_corvanta_cli_argument_files "$command"); then
    _corvanta_cli_files "$kind" "$current"
  else
    mapfile -t COMPREPLY < <(compgen -W "$(_corvanta_cli_options "$command")" -- "$current")
  fi
  return 0
}

complete -F _corvanta_cli corvanta-cli
