# Bash completion for the two commands of bisplit-sumchain, bisplit and
# sumchain; installed once under each name, where bash-completion loads it
# on demand, and usable on its own by sourcing it.
#
# It completes the subcommands (and after "help" or "--help" a subcommand,
# help or a solver), each subcommand's options for its problem, the FAMILY
# of gen, the NAME= of --solver NAME=PATH and then its PATH, the solvers of
# compare's --solvers and --skip LIST (those not yet in the list) and its
# --format, and file names
# where a subcommand takes files; nothing after an option that takes a
# number. Options are read as the commands read them: --opt=value and
# --opt value, a unique prefix for the whole name, and "--" ending the
# options.
#
# With the bash-completion package it leans on _init_completion and
# _filedir (redirections, quoting, ~); without it, on compgen alone.

# The options of SUBCOMMAND of PROBLEM that take a value, and those that take
# none, into the caller's valued and flags.
_bisplit_sumchain_options()
{
    local problem=$1 subcommand=$2
    valued=() flags=(-h --help --version)
    case $problem/$subcommand in
        bisplit/gen) valued=(--n --m --seed) ;;
        sumchain/gen) valued=(--n --seed --L --R --min --max) ;;
        */compare) valued=(--time-limit --timeout --memory-limit --solvers --skip --format --jobs --solver) ;;
        */stress) valued=(--cases --seed --max-n --solver --time --jobs) ;;
        bisplit/explain)
            valued=(--block)
            flags+=(--json --stream --dot)
            ;;
        sumchain/explain) flags+=(--json) ;;
        # bisplit check refuses --optimal: its certificates prove the
        # fewest blocks anyway.
        sumchain/check) flags+=(--optimal) ;;
        bisplit/check) flags+=(--stream) ;;
        *) return 1 ;;
    esac
}

# The full name of the option WORD stands for (itself, or the one option it
# is a unique prefix of) among the caller's valued and flags; empty when none.
_bisplit_sumchain_resolve()
{
    local word=${1%%=*} option found=
    for option in "${valued[@]}" "${flags[@]}"; do
        [[ $option == "$word" ]] && { printf '%s' "$option"; return; }
        if [[ $word == --?* && $option == "$word"* ]]; then
            [[ $found ]] && return
            found=$option
        fi
    done
    printf '%s' "$found"
}

_bisplit_sumchain_takes_value()
{
    local option
    for option in "${valued[@]}"; do
        [[ $option == "$1" ]] && return 0
    done
    return 1
}

# COMPREPLY: the words of the list that begin with the current word.
_bisplit_sumchain_reply()
{
    local IFS=$'\n'
    mapfile -t COMPREPLY < <(compgen -W "$*" -- "$cur")
}

_bisplit_sumchain_files()
{
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}

# Without bash-completion: the words up to the cursor's, with each "=" that
# bash splits off joined back to its neighbours, as _init_completion -s
# has them.
_bisplit_sumchain_words()
{
    local i word glue=false
    words=()
    cword=0
    for ((i = 0; i < ${#COMP_WORDS[@]} && i <= COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((i > 0)) && { [[ $word =~ ^=+$ ]] || $glue; }; then
            words[${#words[@]} - 1]+=$word
        else
            words+=("$word")
        fi
        [[ $word =~ ^=+$ ]] && glue=true || glue=false
    done
    cword=$((${#words[@]} - 1))
    cur=${words[cword]}
    prev=${words[cword - 1]}
    if [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        cur=${cur#*=}
        split=true
    fi
}

_bisplit_sumchain()
{
    local cur prev words cword split=false
    if declare -F _init_completion >/dev/null; then
        _init_completion -s || return
    else
        COMPREPLY=()
        _bisplit_sumchain_words
    fi

    local problem=${words[0]##*/}
    local solvers families
    case $problem in
        bisplit)
            solvers=(bisplit_dsu bisplit_dsu_full bisplit_recheck bisplit_interval)
            families=(random bipartite triangles chain path loops)
            ;;
        sumchain)
            solvers=(sumchain_segtree sumchain_hashed sumchain_bounds sumchain_window)
            families=(random equal far-pair extreme)
            ;;
        *) return ;;
    esac
    local subcommands=(gen compare stress explain check)

    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            _bisplit_sumchain_reply -h --help --version
        else
            _bisplit_sumchain_reply "${subcommands[@]}" help
        fi
        return
    fi
    local subcommand=${words[1]}
    # "help WORD" and "--help WORD" take a subcommand, help itself or one of
    # the problem's solvers.
    if [[ $subcommand == help || $subcommand == -h || $subcommand == --h* ]]; then
        ((cword == 2)) && [[ $cur != -* ]] && _bisplit_sumchain_reply "${subcommands[@]}" help "${solvers[@]}"
        return
    fi
    local valued flags
    _bisplit_sumchain_options "$problem" "$subcommand" || return

    # The operands before the cursor's word, and whether "--" came.
    local i word operands=0 ended=false
    for ((i = 2; i < cword; i++)); do
        word=${words[i]}
        if $ended || [[ $word != -?* ]]; then
            ((operands++))
        elif [[ $word == -- ]]; then
            ended=true
        elif [[ $word != *=* ]] && _bisplit_sumchain_takes_value "$(_bisplit_sumchain_resolve "$word")"; then
            ((i++))
        fi
    done

    # The value of an option, given as --opt=value or as the next word:
    # --solver's NAME= and then its PATH; for a number, nothing.
    if ! $ended && { $split || [[ $prev == -?* && $prev != *=* ]]; }; then
        local option
        option=$(_bisplit_sumchain_resolve "$prev")
        if _bisplit_sumchain_takes_value "$option"; then
            if [[ $option == --solver && $cur == *=* ]]; then
                # bash completes only what follows the last word break, and
                # "=" is one.
                cur=${cur#*=}
                _bisplit_sumchain_files
            elif [[ $option == --solver ]]; then
                _bisplit_sumchain_reply "${solvers[@]/%/=}"
                compopt -o nospace 2>/dev/null
            elif [[ $option == --solvers || $option == --skip ]]; then
                # A comma-separated list: the solver after the last comma,
                # what comes before it kept, and none it already names.
                local listed= solver left=()
                [[ $cur == *,* ]] && listed=${cur%,*},
                cur=${cur##*,}
                for solver in "${solvers[@]}"; do
                    [[ ,$listed == *,$solver,* ]] || left+=("$solver")
                done
                _bisplit_sumchain_reply "${left[@]}"
                COMPREPLY=("${COMPREPLY[@]/#/$listed}")
            elif [[ $option == --format ]]; then
                _bisplit_sumchain_reply text csv json
            fi
            return
        fi
        $split && return
    fi

    if ! $ended && [[ $cur == -* ]]; then
        _bisplit_sumchain_reply "${valued[@]}" "${flags[@]}"
        return
    fi
    case $subcommand in
        gen) ((operands == 0)) && _bisplit_sumchain_reply "${families[@]}" ;;
        compare) _bisplit_sumchain_files ;;
        explain) ((operands == 0)) && _bisplit_sumchain_files ;;
        check) ((operands < 2)) && _bisplit_sumchain_files ;;
    esac
}

complete -F _bisplit_sumchain bisplit sumchain
