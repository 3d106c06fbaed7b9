#include <QtTest>
class tst_simdaemon : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_simdaemon)
#include "tst_simdaemon.moc"
