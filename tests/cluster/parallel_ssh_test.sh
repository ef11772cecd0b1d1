#!/usr/bin/env bash
# The README's recipe for many machines, run as written: GNU parallel sends
# WARC files and the shards of an address list over ssh to two logins of a
# private sshd (127.0.0.1 and localhost, two "machines"), and the rows it
# joins equal one local run's, byte for byte; run again after jobs are taken
# out of its logs, it runs those jobs and no other.
#
# Usage: parallel_ssh_test.sh SOURCE_DIR VELLUMARK_CLI PYTHON
#
# The sshd runs in a private mount namespace: a tmpfs on /run holds its
# privilege-separation folder, and its logins' home is the job's folder (the
# folder this side starts the job in), with another folder mounted over it
# there. So the machines see a home at the job's path but hold copies, as
# another machine would, which parallel sends, returns and cleans up. Keys,
# configurations, inputs and outputs are all in a temporary folder, removed
# at the end with the processes, whether the test passes or not; no file of
# the machine is changed. A sshd that cannot start fails the test, as it
# does when the test is not run as root.
set -euo pipefail

source_dir=$1
cli=$2
python=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vlmk-cluster.XXXXXX")
pids=()
finish() {
    local status=$?
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

ssh_dir=$scratch/ssh
job=$scratch/job
remote=$scratch/remote
pages=$scratch/pages
mkdir -p "$ssh_dir" "$job" "$remote" "$pages" "$scratch/bin" "$scratch/home"
# vellumark-cli installed on every machine, this one too.
cp "$cli" "$scratch/bin/vellumark-cli"
export PATH=$scratch/bin:$PATH
# parallel keeps its files under $HOME.
export HOME=$scratch/home

# The sshd: its own host key, the user's key, and a configuration that names
# only these files.
user=$(id -un)
port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ssh-keygen -q -t ed25519 -N '' -C vlmk-cluster-host -f "$ssh_dir/host_key"
ssh-keygen -q -t ed25519 -N '' -C vlmk-cluster-user -f "$ssh_dir/user_key"
cp "$ssh_dir/user_key.pub" "$ssh_dir/authorized_keys"
cat >"$ssh_dir/sshd_config" <<END
ListenAddress 127.0.0.1:$port
HostKey $ssh_dir/host_key
PidFile none
AuthorizedKeysFile $ssh_dir/authorized_keys
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
MaxStartups 100
MaxSessions 100
SetEnv PATH=$scratch/bin:/usr/local/bin:/usr/bin:/bin
LogLevel ERROR
END
# The user database as sshd sees it: the user's home is the job's folder.
awk -F: -v OFS=: -v user="$user" -v home="$job" '$1 == user { $6 = home } 1' \
    /etc/passwd >"$ssh_dir/passwd"
host_key=$(cut -d' ' -f1,2 "$ssh_dir/host_key.pub")
printf '[%s]:%s %s\n' 127.0.0.1 "$port" "$host_key" localhost "$port" "$host_key" \
    >"$ssh_dir/known_hosts"
cat >"$ssh_dir/ssh_config" <<END
Host *
    Port $port
    AddressFamily inet
    IdentityFile $ssh_dir/user_key
    IdentitiesOnly yes
    UserKnownHostsFile $ssh_dir/known_hosts
    GlobalKnownHostsFile /dev/null
    StrictHostKeyChecking yes
    BatchMode yes
    LogLevel ERROR
END
# parallel runs ssh, and rsync through it, as $PARALLEL_SSH says.
printf '#!/bin/sh\nexec ssh -F %q "$@"\n' "$ssh_dir/ssh_config" >"$ssh_dir/ssh"
chmod 755 "$ssh_dir/ssh"
export PARALLEL_SSH=$ssh_dir/ssh

# Root (as in CI) gets a plain mount namespace; anyone else a user namespace
# too, where sshd is bound to fail. unshare, sh and setpriv exec, so the pid
# is sshd's, and sshd dies with this shell even when this shell is killed
# outright.
namespace=(unshare --mount)
[[ $(id -u) -eq 0 ]] || namespace=(unshare --map-root-user --mount)
"${namespace[@]}" -- sh -c '
    mount -t tmpfs -o mode=755 vlmk-cluster-run /run &&
    mkdir -m 755 /run/sshd &&
    mount --bind "$1" /etc/passwd &&
    mount --bind "$2" "$3" &&
    shift 3 && exec "$@"' sh "$ssh_dir/passwd" "$remote" "$job" \
    setpriv --pdeathsig KILL -- /usr/sbin/sshd -D -e -f "$ssh_dir/sshd_config" \
    2>"$scratch/sshd.log" &
pids+=($!)
for ((try = 0; ; try++)); do
    "$PARALLEL_SSH" 127.0.0.1 true 2>/dev/null && break
    if ! kill -0 "${pids[-1]}" 2>/dev/null || ((try == 100)); then
        cat "$scratch/sshd.log" >&2
        fail "sshd did not start"
    fi
    sleep 0.1
done
# The other login; a home at the job's path, holding none of its files.
touch "$job/here"
[[ $("$PARALLEL_SSH" localhost 'pwd; ls -A') == "$job" ]] ||
    fail "the machines' home is not an empty folder at $job"
rm "$job/here"

# The web pages the lists and the crawls name.
coproc server { exec "$python" "$source_dir/tests/support/http_server.py"; }
pids+=("$server_PID")
read -r web_port <&"${server[0]}" || fail "the HTTP server did not start"
web=http://127.0.0.1:$web_port

# The inputs, in the job's folder: WARC files written by wget crawling the
# loopback server and by warcio (tests/warc/data), and a list of web
# addresses, local HTML files and uncompressed WARC files, the local files
# by absolute path in a folder every machine sees at that path.
cd "$job"
mkdir crawl
warc_data=$source_dir/tests/warc/data
cp "$warc_data/warcio.warc.gz" crawl/
cp "$warc_data/warcio.warc" "$source_dir"/data/Samples/*.htm* "$pages/"
crawl() { # NAME START [OPTION...]: wget's WARC of a crawl from START
    local name=$1 start=$2
    shift 2
    local status=0
    wget --no-config --no-proxy --quiet --tries=1 --timeout=20 --recursive --level=1 \
        -e robots=off --directory-prefix="$scratch/site" "--warc-file=$name" "$@" \
        "$web$start" || status=$?
    # 8: a page answered with an error (the crawled pages link to some).
    ((status == 0 || status == 8)) || fail "wget exited with $status"
}
crawl crawl/alpha /page/alpha
crawl crawl/beta /page/beta
crawl "$pages/gamma" /page/gamma --no-warc-compression
for ((line = 0; line < 160; line++)); do
    case $((line % 4)) in
        0) echo "$web/page/p$line" ;;
        1) echo "$web/echo?body=%3Ca+href%3D%22/to/$line%22%3E%3C/a%3E" ;;
        2) ls -d "$pages"/*.htm* | sed -n "$((line / 4 % 4 + 1))p" ;;
        3) ls -d "$pages"/*.warc | sed -n "$((line / 4 % 2 + 1))p" ;;
    esac
done >urls.txt
printf '2/%s\n' 127.0.0.1 localhost >machines.txt

# The recipe: the README's code block that runs parallel, as written.
awk '/^## Running on many machines$/ { section = 1; next }
     section && /^#/ { exit }
     section && /^    / { block = block substr($0, 5) "\n"; next }
     section && block != "" { if (block ~ /parallel /) { printf "%s", block; exit } block = "" }' \
    "$source_dir/README.md" >"$scratch/recipe.sh"
grep -q -- '--joblog' "$scratch/recipe.sh" || fail "no recipe found in README.md"
echo "The recipe:"
cat "$scratch/recipe.sh"

vellumark-cli crawl/*.warc.gz -l urls.txt >"$scratch/expected.rows" ||
    fail "the local run exited with $?"
grep -q "^$web/page/p0-1.htm$" "$scratch/expected.rows" || fail "no rows of a page"
grep -q "^$web/to/1$" "$scratch/expected.rows" || fail "no rows of an echoed page"
grep -q "^file://$pages/" "$scratch/expected.rows" || fail "no rows of a local file"

bash -euo pipefail "$scratch/recipe.sh" || fail "the recipe exited with $?"
cmp "$scratch/expected.rows" rows.txt || fail "the rows differ from the local run's"
shards=(shard-*.txt)
((${#shards[@]} > 1)) || fail "the list was not cut"
ended() { # the number of jobs in the logs
    cat warc.log shards.log | grep -vc '^Seq'
}
(($(ended) == ${#shards[@]} + 3)) || fail "$(ended) jobs in the logs"
# Both machines ran jobs, and no other machine did.
hosts=$(tail -q -n +2 warc.log shards.log | cut -f2 | sort | uniq -c)
echo "Jobs by machine:"
echo "$hosts"
[[ $(awk '{ print $2 }' <<<"$hosts" | tr '\n' ' ') == "127.0.0.1 localhost " ]] ||
    fail "the jobs did not run on the two machines"
# --cleanup left nothing on the machines.
[[ -z $(ls -A "$remote") ]] || fail "files left on the machines: $(ls -A "$remote")"

# A stop part-way: a job of each log as though it never ended. The same
# commands run those two again, and no other.
rm crawl/beta.warc.gz.rows shard-01.txt.rows
awk -F'\t' '$1 != 2' warc.log >warc.log.new && mv warc.log.new warc.log
awk -F'\t' '$1 != 2' shards.log >shards.log.new && mv shards.log.new shards.log
kept=$(stat -c '%n %i' crawl/alpha.warc.gz.rows shard-00.txt.rows)
bash -euo pipefail "$scratch/recipe.sh" || fail "the recipe exited with $? when run again"
cmp "$scratch/expected.rows" rows.txt || fail "the rows differ from the local run's when run again"
[[ $(stat -c '%n %i' crawl/alpha.warc.gz.rows shard-00.txt.rows) == "$kept" ]] ||
    fail "a job that had ended ran again"
(($(ended) == ${#shards[@]} + 3)) || fail "$(ended) jobs in the logs when run again"
echo "PASS: ${#shards[@]} shards and 3 WARC files on two machines, $(wc -l <rows.txt) rows"
