find_package(OpenSSL REQUIRED)    # the loopback server's TLS side

sornave_add_test_suite(announcement_tests
    SOURCES
        announcements/LoopbackServer.cpp
        announcements/TestCertificates.cpp
        announcements/ConnectProxy.cpp
        announcements/TestSupport.cpp
        announcements/ClientFetchTest.cpp
        announcements/ClientFailureTest.cpp
        announcements/BoundedExchangeTest.cpp
        announcements/RedirectTest.cpp
        announcements/TlsTest.cpp
        announcements/ReplyScanTest.cpp
        announcements/FingerprintTest.cpp
        announcements/LinkTest.cpp
        announcements/BannerTest.cpp
        announcements/ControllerTest.cpp
    LIBRARIES OpenSSL::SSL OpenSSL::Crypto
    LABELS announcements)
