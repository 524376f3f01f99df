#!/bin/sh
# Makes the keys, certificates and NSS certificate databases of the signature tests in the folder given, with
# openssl, certutil and pk12util. The tests run it once per build tree and keep the result (RSA 4096 key
# generation is slow); the keys are test keys made afresh, never shipped.
#
#   root.pem root.key            the root, "Corvane Test Root", RSA 2048, self-signed
#   <name>.pem <name>.key        signers issued by the root, fit for signing e-mail (digitalSignature,
#                                nonRepudiation, emailProtection): rsa2048, rsa4096, ecp256
#   db-plain/                    an NSS database without a password: the root, trusted for e-mail, and the three
#                                signers with their keys, each under its name as nickname
#   db-password/                 the same with the database password in password.txt
set -eu
out=$1
mkdir -p "$out"
cd "$out"

days=3650
p12pass=pkcs12-transport
printf '%s\n' 'corvane-test-password' > password.txt
printf '%s\n' "$p12pass" > p12pass.txt
cat > signer.ext <<'EXT'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = emailProtection
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EXT

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days "$days" -keyout root.key -out root.pem \
    -subj '/O=Corvane Tests/CN=Corvane Test Root' \
    -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null

make_signer() {
    name=$1
    shift
    openssl genpkey "$@" -out "$name.key" 2>/dev/null
    openssl req -new -key "$name.key" -out "$name.csr" \
        -subj "/O=Corvane Tests/CN=Corvane Signer $name/emailAddress=$name@example.org"
    openssl x509 -req -in "$name.csr" -CA root.pem -CAkey root.key -CAcreateserial -CAserial root.srl \
        -days "$days" -sha256 -extfile signer.ext -out "$name.pem" 2>/dev/null
    openssl pkcs12 -export -inkey "$name.key" -in "$name.pem" -name "$name" -passout "pass:$p12pass" \
        -out "$name.p12"
}
make_signer rsa2048 -algorithm RSA -pkeyopt rsa_keygen_bits:2048
make_signer rsa4096 -algorithm RSA -pkeyopt rsa_keygen_bits:4096
make_signer ecp256 -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -pkeyopt ec_param_enc:named_curve

# make_database DIR CERTUTIL-PASSWORD-OPTIONS PK12UTIL-PASSWORD-OPTIONS...
make_database() {
    db=$1
    certutilPassword=$2
    shift 2
    mkdir -p "$db"
    certutil -N -d "sql:$db" $certutilPassword
    certutil -A -d "sql:$db" -n 'Corvane Test Root' -t 'C,C,C' -i root.pem $certutilPassword
    for name in rsa2048 rsa4096 ecp256; do
        pk12util -i "$name.p12" -d "sql:$db" -w p12pass.txt "$@" >/dev/null
    done
}
make_database db-plain --empty-password -K ''
make_database db-password '-f password.txt' -k password.txt
