#!/usr/bin/env bash
# Regenerates the test certificates of the fake HTTP server with the openssl CLI (OpenSSL 3.0):
#   test-ca.pem / test-ca-key.pem          a test certificate authority
#   localhost.pem / localhost-key.pem      server certificate for DNS:localhost and IP:127.0.0.1, signed by the CA
#   other-name.pem / other-name-key.pem    server certificate for DNS:other-name.invalid only, signed by the CA,
#                                          so a client that reaches 127.0.0.1 must reject it (host-name mismatch)
# Every key is EC P-256. Validity: from 2020-01-01 (so a machine whose clock lags still accepts them) for
# 50 years from the day of generation. These keys are public test material; nothing outside the tests may trust them.
set -euo pipefail
cd "$(dirname "$0")"
start=20200101000000Z
end=$(date -u -d '+50 years' +%Y%m%d%H%M%SZ)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/index.txt"
cat > "$work/ca.cnf" <<CNF
[ca]
default_ca = test_ca
[test_ca]
database = $work/index.txt
new_certs_dir = $work
serial = $work/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = \${ENV::SAN}
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
echo 1000 > "$work/serial"
export SAN=unused

openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -subj "/CN=Quorvane Test CA" -keyout test-ca-key.pem -out "$work/ca.csr"
openssl ca -batch -notext -config "$work/ca.cnf" -selfsign -keyfile test-ca-key.pem -in "$work/ca.csr" \
  -startdate "$start" -enddate "$end" -extensions ca_ext -out test-ca.pem

make_server_cert() { # file-name common-name subject-alt-names
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
    -subj "/CN=$2" -keyout "$1-key.pem" -out "$work/$1.csr"
  SAN=$3 openssl ca -batch -notext -config "$work/ca.cnf" -cert test-ca.pem -keyfile test-ca-key.pem \
    -in "$work/$1.csr" -startdate "$start" -enddate "$end" -extensions server_ext -out "$1.pem"
}

make_server_cert localhost localhost "DNS:localhost,IP:127.0.0.1"
make_server_cert other-name other-name.invalid "DNS:other-name.invalid"
