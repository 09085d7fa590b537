# bash completion for oxil-viewer and oxil-loader: their options, the values of those that take
# a word from a list, and folders (and, for the viewer, archives) as PATH.
_oxil_complete() {
  local cur prev words cword split
  _init_completion -s || return
  local viewer=0
  [[ ${1##*/} == *viewer* ]] && viewer=1
  case $prev in
    --display)
      ((viewer)) && COMPREPLY=($(compgen -W 'replay scroll vga200 vga400' -- "$cur"))
      return ;;
    --lines)
      ((viewer)) && COMPREPLY=($(compgen -W '25 50' -- "$cur"))
      return ;;
    --speed)
      ((viewer)) && COMPREPLY=($(compgen -W 'no-delay 28800 19200 14400 9600' -- "$cur"))
      return ;;
    --column)
      ((viewer)) && COMPREPLY=($(compgen -W 'title group comment' -- "$cur"))
      return ;;
    --dump)
      local done=${cur%"${cur##*,}"}
      COMPREPLY=($(compgen -P "$done" -W 'screen text dac state' -- "${cur##*,}"))
      return ;;
    --dump-vga)
      _filedir ppm
      return ;;
    --keys | --mask)
      return ;;
  esac
  $split && return
  if [[ $cur == -* ]]; then
    local options='--terminal --window --square --headless --keys= --dump= --dump-vga= --help
      --version'
    ((viewer)) && options+=' --display= --lines= --speed= --mask= --column='
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    return
  fi
  if ((viewer)); then
    _filedir '@(zip|rar|7z|lha|lzh|tar|tgz|tbz2|txz|gz|bz2|xz|zst|lz4|cpio|iso|xar|ar|cab)'
  else
    _filedir -d
  fi
}
complete -F _oxil_complete oxil-viewer oxil-loader
