find_package(OpenSSL REQUIRED)    # the loopback server's TLS side

# The loopback server and its helpers, shared with the Windows request tests.
add_library(announcement_test_support STATIC
    announcements/LoopbackServer.cpp
    announcements/TestCertificates.cpp
    announcements/TestSupport.cpp
    announcements/HostileServers.cpp)
target_include_directories(announcement_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(announcement_test_support PUBLIC sornave_test_main OpenSSL::SSL OpenSSL::Crypto)

sornave_add_test_suite(announcement_tests
    SOURCES
        announcements/ConnectProxy.cpp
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
    LIBRARIES announcement_test_support
    LABELS announcements)
