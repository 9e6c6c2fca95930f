sornave_add_test_suite(announcement_tests
    SOURCES
        announcements/LoopbackServer.cpp
        announcements/TestSupport.cpp
        announcements/ClientFetchTest.cpp
        announcements/ClientFailureTest.cpp
        announcements/ReplyScanTest.cpp
        announcements/FingerprintTest.cpp
        announcements/LinkTest.cpp
        announcements/BannerTest.cpp
        announcements/ControllerTest.cpp
    LABELS announcements)
