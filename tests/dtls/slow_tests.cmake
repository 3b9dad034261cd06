# Read by ctest after the tests have been discovered. These wait minutes for a handshake to give up, so they start
# first and may take longer than the others.
set_tests_properties(GuideGivingUp.AHandshakeThatNeverHearsBack GuideGivingUp.ARenegotiationThatOpenSslRefuses
    PROPERTIES COST 1000 TIMEOUT 420)
