# A certificate authority and a server certificate for the loopback HTTPS
# tests and benchmarks, made once per build folder. Only test processes trust
# this CA (through their own HTTP client configuration); nothing installs it.
#   ${ZORVI_TEST_TLS_DIR}/ca.pem       the CA certificate
#   ${ZORVI_TEST_TLS_DIR}/server.pem   the server certificate (localhost, 127.0.0.1, ::1), signed by the CA
#   ${ZORVI_TEST_TLS_DIR}/server.key   its private key
set(ZORVI_TEST_TLS_DIR ${CMAKE_BINARY_DIR}/test-tls CACHE INTERNAL "test certificates")

function(zorvi_make_test_certificates)
  set(dir ${ZORVI_TEST_TLS_DIR})
  if(EXISTS ${dir}/ca.pem AND EXISTS ${dir}/server.pem AND EXISTS ${dir}/server.key)
    return()
  endif()
  find_program(OPENSSL_PROGRAM openssl REQUIRED)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/server.ext
    "basicConstraints=critical,CA:FALSE\n"
    "keyUsage=critical,digitalSignature,keyEncipherment\n"
    "extendedKeyUsage=serverAuth\n"
    "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n")
  set(key_args -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  set(step1 req -x509 ${key_args} -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Zorvi test CA"
            -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign")
  set(step2 req ${key_args} -keyout server.key -out server.csr -subj "/CN=localhost")
  set(step3 x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 3650
            -sha256 -extfile server.ext)
  foreach(step step1 step2 step3)
    execute_process(COMMAND ${OPENSSL_PROGRAM} ${${step}}
      WORKING_DIRECTORY ${dir} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
      file(REMOVE ${dir}/ca.pem ${dir}/server.pem ${dir}/server.key)
      message(FATAL_ERROR "Could not make the test certificates: ${error}")
    endif()
  endforeach()
  file(REMOVE ${dir}/server.csr ${dir}/ca.srl ${dir}/server.ext)
endfunction()

zorvi_make_test_certificates()
