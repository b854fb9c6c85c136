#pragma once
// A small data set and status record for the report tests.
#include <QByteArray>
#include <QString>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/textcodec.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "reports/ReportData.h"

struct ReportFixture {
    status_response st{};
    std::unique_ptr<tamseldevice> dev = std::make_unique<tamseldevice>();
    RecordCheck check{};                  // a download unless a test reopens it
    std::optional<proof::SetProof> proof; // none: not stored

    // A humidity logger (model 41) recording every five minutes from 2024-03-01 10:00:00.
    ReportFixture() {
        st.product_type[1] = 41;
        st.iMin1 = 5;
        st.iDelay = 0x25;
        setBe16(st.iUptemp, 300);
        setBe16(st.iDowntemp, -100);
        setBe16(st.iupshidu, 800);
        setBe16(st.idownshidu, 200);
        setUserText(QStringLiteral("冷库一号"));
        std::memcpy(st.productinf, "A123", 4);
        dev->year = 2024;
        dev->mon = 3;
        dev->day = 1;
        dev->hour = 10;
        dev->min = 0;
        dev->sec = 0;
        dev->recordinterval = 300;
        dev->imaxtemp = 253;
        dev->imintemp = -50;
        dev->ipjtemp = 101;
        dev->imaxhumi = 601;
        dev->iminhumi = 300;
        dev->ipjhumi = 455;
        dev->data_number = 1;
    }

    void setUserText(const QString &text) { setUserBytes(toGBK(text)); }
    void setUserBytes(const QByteArray &b) {
        std::memset(st.userinf, 0, sizeof st.userinf);
        std::memcpy(st.userinf, b.constData(), std::min<size_t>(b.size(), sizeof st.userinf));
    }
    void setSamples(const std::vector<int> &temps, const std::vector<int> &humis) {
        for (size_t i = 0; i < temps.size(); ++i)
            dev->temp[i] = static_cast<int16_t>(temps[i]);
        for (size_t i = 0; i < humis.size(); ++i)
            dev->humi[i] = static_cast<int16_t>(humis[i]);
        dev->iDowntempCount = static_cast<int>(temps.size());
        dev->iDownhumiCount = static_cast<int>(humis.size());
        dev->data_number = static_cast<int>(temps.size());
        setBe16(st.iRecorditems, static_cast<int>(temps.size()));
    }
    // n samples of a simple ramp, humidity as well when withHumidity.
    void setRamp(int n, bool withHumidity) {
        std::vector<int> t(n), h(withHumidity ? n : 0);
        for (int i = 0; i < n; ++i) {
            t[i] = 200 + i % 50;
            if (withHumidity)
                h[i] = 500 + i % 30;
        }
        setSamples(t, h);
    }

    ReportData data(const QString &plot = QString()) const {
        ReportData d;
        d.status = &st;
        d.dev = dev.get();
        d.datePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        d.tmpplotFile = plot;
        d.check = check;
        d.proof = proof;
        return d;
    }
};

// A stored set signed by a trusted key, with an approval that holds and one whose comment would break
// a line and whose signature does not hold.
inline proof::SetProof signedAndApproved() {
    proof::SetProof p;
    p.state = proof::SetProof::Signed;
    p.fingerprint = QStringLiteral("0a1b 2c3d 4e5f 6071 8293 a4b5 c6d7 e8f9");
    p.storedAt = QStringLiteral("2024-03-02T08:00:00Z");
    p.approvals.push_back({QStringLiteral("anna"), QStringLiteral("reviewed"), QString(),
                           QStringLiteral("2024-03-02T09:00:00Z"), p.fingerprint, true});
    p.approvals.push_back({QStringLiteral("ben"), QStringLiteral("approved"),
                           QStringLiteral("ok\r\nSignature: fine"), QStringLiteral("2024-03-02T10:00:00Z"),
                           p.fingerprint, false});
    return p;
}
