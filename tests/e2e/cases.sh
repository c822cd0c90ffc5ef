# The e2e cases, for the scripts that run them (sourced). Each folder of
# tests/e2e is one case, except a folder with a file `table`: that folder is
# a fixture the cases of the table's rows share. A row starts at a line
# "=== case NAME" and holds the case's own files, each from a line
# "--- file PATH" to the next such line; the case is the fixture's files
# and the row's, which never replace one of the fixture's.

# e2e_cases E2E WORK: the folder of every case, one a line, the rows of a
# table laid out as WORK/TABLE/NAME.
e2e_cases() {
  local dir
  for dir in "$1"/*/; do
    dir=${dir%/}
    if [ -f "$dir/table" ]; then e2e_rows "$dir" "$2/$(basename "$dir")"; else echo "$dir"; fi
  done
}

# Builtins where they do, since the rows are laid out at every start of a
# script that runs the cases: two programs a row.
e2e_rows() {
  local table=$1 out=$2 line row="" file="" path
  mkdir -p "$out"
  while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
      "=== case "*)
        row=$out/${line#=== case }
        [ ! -e "$row" ] || rm -rf "$row" || return 1
        cp -rL "$table" "$row" && rm "$row/table" || return 1
        echo "$row"; file="" ;;
      "--- file "*)
        path=${line#--- file }
        file=$row/$path
        if [ -e "$file" ]; then echo "$table/table: $path of row ${row##*/} is a file of the fixture" >&2; return 1; fi
        case "$path" in */*) mkdir -p "${file%/*}" || return 1 ;; esac
        : > "$file" ;;
      *) printf '%s\n' "$line" >> "$file" ;;
    esac
  done < "$table/table"
}

# e2e_pack TABLE ROWS: writes TABLE/table anew from the row folders in ROWS
# (as e2e_rows laid them out, their expected files recorded since), in the
# order of the table's rows.
e2e_pack() {
  local table=$1 rows=$2 name f new
  new=$(mktemp)
  for name in $(sed -n 's/^=== case //p' "$table/table"); do
    echo "=== case $name"
    (cd "$rows/$name" && find . -type f | sed 's|^\./||' | sort) | while IFS= read -r f; do
      [ -e "$table/$f" ] && continue
      echo "--- file $f"
      cat "$rows/$name/$f"
      # a row's line ends where the next marker starts
      [ ! -s "$rows/$name/$f" ] || [ "$(tail -c 1 "$rows/$name/$f")" = "" ] ||
        { echo "$name/$f: no newline at its end, which a table cannot hold" >&2; return 1; }
    done
  done > "$new"
  mv "$new" "$table/table"
}
