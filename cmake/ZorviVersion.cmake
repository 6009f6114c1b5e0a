# The product's version, for the application, the programs' version blocks
# and the installers: VERSION+BUILD, e.g. 0.9.0+90.
set(ZORVI_VERSION_NUMBER 0.9.0)
set(ZORVI_BUILD_NUMBER 90)
set(ZORVI_FULL_VERSION ${ZORVI_VERSION_NUMBER}+${ZORVI_BUILD_NUMBER})
