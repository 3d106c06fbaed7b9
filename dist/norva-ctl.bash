# bash completion for norva-ctl: commands, options, and files by the extension each takes.

_norva_ctl_files()
{
    # $1: an extended pattern of extensions (amp, amx|amp, ...); empty for any file.
    local cur=$2 IFS=$'\n'
    if [[ -n $1 ]]; then
        COMPREPLY+=($(compgen -f -X "!*.@($1)" -- "$cur"))
    else
        COMPREPLY+=($(compgen -f -- "$cur"))
    fi
    COMPREPLY+=($(compgen -d -S / -- "$cur"))
    compopt -o filenames -o nospace 2>/dev/null
}

_norva_ctl()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    shopt -s extglob

    if [[ $prev == --device ]]; then
        COMPREPLY=($(compgen -W "demo none sim:" -- "$cur"))
        [[ $cur == sim:* ]] && COMPREPLY=($(compgen -P sim: -f -- "${cur#sim:}"))
        compopt -o nospace 2>/dev/null
        return
    fi

    # The words after the options: the command and its arguments.
    local words=() i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --device) ((i++)) ;;
        --*) ;;
        *) words+=("${COMP_WORDS[i]}") ;;
        esac
    done

    if ((${#words[@]} == 0)); then
        COMPREPLY=($(compgen -W "info dump scene backup restore show curve diff match eq audio measure align tune rta copy set upgrade recover
                                 --device --version --help" -- "$cur"))
        return
    fi

    local n=${#words[@]}
    case ${words[0]} in
    info) COMPREPLY=($(compgen -W "--help" -- "$cur")) ;;
    dump) ((n == 1)) && _norva_ctl_files "" "$cur" ;;
    scene)
        if ((n == 1)); then
            COMPREPLY=($(compgen -W "recall read write delete" -- "$cur"))
        elif ((n == 3)) && [[ ${words[1]} == @(read|write) ]]; then
            _norva_ctl_files amp "$cur"
        elif [[ ${words[1]} == write && $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--no-verify" -- "$cur"))
        elif [[ ${words[1]} == read && $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--allow-empty" -- "$cur"))
        fi
        ;;
    backup) ((n == 1)) && _norva_ctl_files amx "$cur" ;;
    restore)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--no-backup --no-verify" -- "$cur"))
        elif ((n == 1)); then
            _norva_ctl_files amx "$cur"
        fi
        ;;
    show)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--json" -- "$cur"))
        elif ((n == 1)); then
            _norva_ctl_files "amp|amx|bin|dat|dump" "$cur"
        fi
        ;;
    curve)
        if [[ $prev == --scene || $prev == --width ]]; then
            return
        elif [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--scene --width" -- "$cur"))
        elif ((n == 1)); then
            _norva_ctl_files "amp|amx|bin|dat|dump" "$cur"
        fi
        ;;
    diff)
        if [[ $prev == --scene ]]; then
            return
        elif [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--scene" -- "$cur"))
        elif ((n <= 2)); then
            _norva_ctl_files "amp|amx|bin|dat|dump" "$cur"
        fi
        ;;
    match)
        case $prev in
        --target) _norva_ctl_files "txt|frd|csv" "$cur"; return ;;
        --smoothing) COMPREPLY=($(compgen -W "1/1 1/2 1/3 1/6 1/12 1/24 1/48 var" -- "$cur")); return ;;
        --range | --max-boost | --protect | --level) return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--target --range --max-boost --smoothing --protect --level --dry-run" -- "$cur"))
        elif ((n == 2)); then
            _norva_ctl_files "txt|frd|csv|cal" "$cur"
        fi
        ;;
    eq)
        if ((n == 1)); then
            COMPREPLY=($(compgen -W "import export" -- "$cur"))
        elif [[ $prev == --format ]]; then
            COMPREPLY=($(compgen -W "rew apo" -- "$cur"))
        elif [[ $cur == -* ]]; then
            if [[ ${words[1]} == import ]]; then
                COMPREPLY=($(compgen -W "--apo-channel --accept" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "--format" -- "$cur"))
            fi
        elif ((n == 3)); then
            _norva_ctl_files "txt|cfg" "$cur"
        fi
        ;;
    audio)
        if [[ $prev == --audio ]]; then
            COMPREPLY=($(compgen -W "virtual real" -- "$cur"))
        elif [[ $prev == --car ]]; then
            _norva_ctl_files json "$cur"
        elif [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--audio --car" -- "$cur"))
        elif ((n == 1)); then
            COMPREPLY=($(compgen -W "devices" -- "$cur"))
        fi
        ;;
    measure)
        case $prev in
        --out) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --cal) _norva_ctl_files "txt|cal|frd" "$cur"; return ;;
        --car) _norva_ctl_files json "$cur"; return ;;
        --audio) COMPREPLY=($(compgen -W "virtual real" -- "$cur")); return ;;
        --timing) COMPREPLY=($(compgen -W "auto loopback:1 loopback:2 acoustic:1" -- "$cur")); return ;;
        --sweep-seconds | --level | --max-level | --playback | --record | --input | --mic-sensitivity) return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--out --sweep-seconds --level --max-level --playback --record --input --timing --cal --mic-sensitivity --positions --positions-wait --sum --sum-delay --sum-invert --audio --car" -- "$cur"))
        fi
        ;;
    align)
        case $prev in
        --unit) COMPREPLY=($(compgen -W "cm in" -- "$cur")); return ;;
        --temperature) return ;;
        esac
        [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--unit --temperature" -- "$cur"))
        ;;
    tune)
        case $prev in
        --target) COMPREPLY=($(compgen -W "flat" -- "$cur")); _norva_ctl_files "txt|frd|csv" "$cur"; return ;;
        --report) _norva_ctl_files md "$cur"; return ;;
        --cal) _norva_ctl_files "txt|cal|frd" "$cur"; return ;;
        --car) _norva_ctl_files json "$cur"; return ;;
        --audio) COMPREPLY=($(compgen -W "virtual real" -- "$cur")); return ;;
        --timing) COMPREPLY=($(compgen -W "auto loopback:1 loopback:2 acoustic:1" -- "$cur")); return ;;
        --outputs | --max-boost | --protect | --positions | --positions-wait | --sweep-seconds | --level | --max-level | --playback | --record | --input | --mic-sensitivity) return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--target --outputs --no-align --no-levels --no-eq --max-boost --protect --positions --positions-wait --dry-run --report --sweep-seconds --level --max-level --playback --record --input --timing --cal --mic-sensitivity --audio --car" -- "$cur"))
        fi
        ;;
    rta)
        case $prev in
        --resolution) COMPREPLY=($(compgen -W "1/3 1/6 1/12 1/24" -- "$cur")); return ;;
        --out) _norva_ctl_files txt "$cur"; return ;;
        --cal) _norva_ctl_files "txt|cal|frd" "$cur"; return ;;
        --car) _norva_ctl_files json "$cur"; return ;;
        --audio) COMPREPLY=($(compgen -W "virtual real" -- "$cur")); return ;;
        --seconds | --level | --playback | --record | --input) return ;;
        esac
        [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--seconds --resolution --out --level --playback --record --input --cal --audio --car" -- "$cur"))
        ;;
    copy)
        [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--eq --crossovers --delay --volume" -- "$cur"))
        ;;
    set)
        if ((n == 1)); then
            COMPREPLY=($(compgen -W "master-volume mute source channel eq hpf lpf --help" -- "$cur"))
        elif ((n == 2)); then
            case ${words[1]} in
            mute) COMPREPLY=($(compgen -W "on off" -- "$cur")) ;;
            source) COMPREPLY=($(compgen -W "high low bluetooth optical player" -- "$cur")) ;;
            esac
        elif ((n == 3)) && [[ ${words[1]} == channel ]]; then
            COMPREPLY=($(compgen -W "volume mute phase delay" -- "$cur"))
        elif ((n == 4)) && [[ ${words[1]} == channel ]]; then
            case ${words[3]} in
            mute) COMPREPLY=($(compgen -W "on off" -- "$cur")) ;;
            phase) COMPREPLY=($(compgen -W "0 180" -- "$cur")) ;;
            esac
        elif ((n == 5)) && [[ ${words[1]} == @(hpf|lpf) ]]; then
            COMPREPLY=($(compgen -W "butterworth bessel linkwitz-riley" -- "$cur"))
        fi
        ;;
    upgrade)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--remote --recover --no-backup" -- "$cur"))
        elif ((n == 1)); then
            _norva_ctl_files bin "$cur"
        fi
        ;;
    esac
}

complete -F _norva_ctl norva-ctl
