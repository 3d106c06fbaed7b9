#!/usr/bin/env bash
# The house drawn from the code's own includes: each folder is one library and may include
# only its own headers and those of the folders below it. A header included from a folder it
# may not reach fails the test, with the file and the line.
set -u
root=${1:?usage: layering_check.sh SOURCE_DIR}
cd "$root" || exit 2

# What each folder may include besides itself (the README's code map says the same).
declare -A may=(
    [core]=""
    [eqmath]="core"
    [sim]="core"
    [device]="core sim"
    [history]="core sim device"
    [measure]="core eqmath"
    [audio]="core eqmath measure sim device"
    [tune]="core eqmath measure sim device history audio"
    [vehicle]="core eqmath measure sim device history audio tune"
    [widgets]="core"
    [eq]="core eqmath measure widgets"
    [channels]="core sim device widgets"
    [app]="core eqmath sim device history measure audio tune vehicle widgets eq channels"
    [tools]="core eqmath sim device history measure audio tune vehicle"
)

declare -A home
for dir in "${!may[@]}"; do
    for h in "$dir"/*.h; do
        [ -e "$h" ] || continue
        name=${h##*/}
        if [ -n "${home[$name]:-}" ]; then
            echo "$name is in both ${home[$name]}/ and $dir/"
            exit 1
        fi
        home[$name]=$dir
    done
done

bad=0
for dir in "${!may[@]}"; do
    for f in "$dir"/*.h "$dir"/*.cpp; do
        [ -e "$f" ] || continue
        while IFS=: read -r line inc; do
            name=${inc##*/}
            target=${home[$name]:-}
            [ -z "$target" ] || [ "$target" = "$dir" ] && continue
            case " ${may[$dir]} " in
            *" $target "*) ;;
            *)
                echo "$f:$line: $dir/ includes $target/$name"
                bad=1
                ;;
            esac
        done < <(grep -n '^#include "' "$f" | sed -E 's/^([0-9]+):#include "([^"]+)".*/\1:\2/')
    done
done
if [ $bad -eq 0 ]; then
    echo "every include runs down the code map"
fi
exit $bad
