# The door as a host of its own (--standalone): socket-activated systemd
# units for telnet, rlogin and browser callers, installed but not enabled, and in the
# Debian package the system user they run as with its directory,
# /var/lib/freqhaven, seeded from the example node.
install(FILES systemd/freqhaven-telnet.socket systemd/freqhaven-telnet@.service
              systemd/freqhaven-rlogin.socket systemd/freqhaven-rlogin@.service
              systemd/freqhaven-web.socket systemd/freqhaven-web.service
              systemd/freqhaven-webdoor.socket systemd/freqhaven-webdoor@.service
        DESTINATION lib/systemd/system)
# The seed of /var/lib/freqhaven, kept apart from the documentation, which
# a system may leave out.
install(FILES ${PROJECT_SOURCE_DIR}/examples/FREQHAVEN.DAT ${PROJECT_SOURCE_DIR}/examples/freqhaven.cfg
        DESTINATION share/freqhaven/node)

set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst ${CMAKE_CURRENT_SOURCE_DIR}/debian/prerm
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Browser callers come in through Debian's websockify (freqhaven-web.service).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS websockify)
# postinst makes the system user with adduser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, adduser")
