#!/bin/sh
# Makes the test certificates into DIR (EC P-256, so this takes a fraction of a second).
# Certificates depend on the clock: they are made at test time and never committed.
#
#   ca.pem ca.key                  test CA
#   other-ca.pem other-ca.key      a foreign CA
#   server.pem server.key          127.0.0.1 and localhost, signed by the CA
#   wronghost.pem wronghost.key    wrong.example only, signed by the CA
#   expired.pem expired.key        127.0.0.1 and localhost, signed by the CA, expired
#   selfsigned.pem selfsigned.key  127.0.0.1 and localhost, self-signed
#   client.pem                     client certificate (CA) and its key, unencrypted
#   client-encrypted.pem           the same with the key encrypted by the passphrase
#   foreign-client.pem             client certificate and key signed by the foreign CA
#
# The passphrase is $RYX_TEST_PASSPHRASE, default "test-passphrase".
set -eu
dir=${1:?usage: make-test-certs.sh DIR}
passphrase=${RYX_TEST_PASSPHRASE:-test-passphrase}
mkdir -p "$dir"
cd "$dir"

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# ca NAME SUBJECT
ca() {
  key "$1.key"
  openssl req -x509 -new -key "$1.key" -subj "$2" -days 3650 -out "$1.pem" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
}

# signed NAME CA SUBJECT EXTENSIONS
signed() {
  key "$1.key"
  openssl req -new -key "$1.key" -subj "$3" -out "$1.csr"
  printf '%s\n' "$4" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial \
    -days 825 -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

server_ext='subjectAltName=IP:127.0.0.1,DNS:localhost
extendedKeyUsage=serverAuth'
client_ext='extendedKeyUsage=clientAuth'

ca ca "/CN=RYX Test CA"
ca other-ca "/CN=RYX Foreign Test CA"
signed server ca "/CN=127.0.0.1" "$server_ext"
signed wronghost ca "/CN=wrong.example" 'subjectAltName=DNS:wrong.example
extendedKeyUsage=serverAuth'

key selfsigned.key
openssl req -x509 -new -key selfsigned.key -subj "/CN=127.0.0.1" -days 825 -out selfsigned.pem \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost"

# Only "openssl ca" can set dates in the past on OpenSSL 3.0.
mkdir -p ca-db
: > ca-db/index.txt
echo 1000 > ca-db/serial
cat > ca-db/ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = ca-db/index.txt
serial = ca-db/serial
new_certs_dir = ca-db
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
[expired]
subjectAltName = IP:127.0.0.1,DNS:localhost
extendedKeyUsage = serverAuth
CNF
key expired.key
openssl req -new -key expired.key -subj "/CN=127.0.0.1" -out expired.csr
openssl ca -batch -config ca-db/ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr \
  -startdate 20200101000000Z -enddate 20210101000000Z -extensions expired -notext \
  -out expired.pem 2>/dev/null
rm -rf expired.csr ca-db

signed client ca "/CN=ryx-test-client" "$client_ext"
cat client.pem client.key > client-bundle.tmp
openssl pkey -in client.key -aes256 -passout "pass:$passphrase" > client-encrypted.key
cat client.pem client-encrypted.key > client-encrypted.pem
mv client-bundle.tmp client.pem
rm -f client-encrypted.key client.key

signed foreign-client other-ca "/CN=ryx-foreign-client" "$client_ext"
cat foreign-client.key >> foreign-client.pem
rm -f foreign-client.key ca.srl other-ca.srl
