#pragma once
// A file system mounted for one test, in a fresh temporary folder: a tmpfs
// or ramfs, or a small FAT image on a loop device. Mounting takes the right
// to mount (root, or CAP_SYS_ADMIN); where it is missing, or the kernel
// lacks the file system, the mount is not made and skipReason() says why,
// for GTEST_SKIP. The mount is detached when the object goes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class ScratchMount {
public:
    enum class Kind { Tmpfs, Ramfs, Fat };

    explicit ScratchMount(Kind kind)
    {
        if (!m_folder.isValid()) {
            m_skipReason = QStringLiteral("no temporary folder");
            return;
        }
        m_path = m_folder.path() + QStringLiteral("/mount");
        if (::mkdir(QFile::encodeName(m_path).constData(), 0755) != 0) {
            m_skipReason = QStringLiteral("cannot make the mount point");
            return;
        }
        switch (kind) {
        case Kind::Tmpfs:
            mountNamed("tmpfs", "tmpfs", "size=16m");
            break;
        case Kind::Ramfs:
            mountNamed("ramfs", "ramfs", nullptr);
            break;
        case Kind::Fat:
            mountFat();
            break;
        }
    }

    ~ScratchMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
        if (m_loop >= 0)
            ::close(m_loop);
    }

    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_path; }
    QString path(const QString &relative) const { return m_path + u'/' + relative; }

    // Detaches the mount early (for tests of what remains afterwards).
    void unmount()
    {
        if (m_mounted && ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH) == 0)
            m_mounted = false;
    }

private:
    void mountNamed(const char *source, const char *type, const char *options)
    {
        if (::mount(source, QFile::encodeName(m_path).constData(), type, 0, options) != 0) {
            m_skipReason = QStringLiteral("cannot mount %1 here: %2").arg(QLatin1String(type), QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }

    // A 1.44 MB FAT12 floppy image: boot sector, two FATs, an empty root.
    static QByteArray fatImage()
    {
        QByteArray image(2880 * 512, '\0');
        auto put16 = [&image](int offset, quint16 value) {
            image[offset] = char(value & 0xFF);
            image[offset + 1] = char(value >> 8);
        };
        auto putBytes = [&image](int offset, const char *bytes, int length) {
            std::memcpy(image.data() + offset, bytes, size_t(length));
        };
        putBytes(0, "\xEB\x3C\x90", 3); // a jump over the parameters
        putBytes(3, "FRESTLE ", 8);
        put16(11, 512); // bytes per sector
        image[13] = 1; // sectors per cluster
        put16(14, 1); // reserved sectors
        image[16] = 2; // FATs
        put16(17, 224); // root entries
        put16(19, 2880); // sectors
        image[21] = char(0xF0); // media
        put16(22, 9); // sectors per FAT
        put16(24, 18); // sectors per track
        put16(26, 2); // heads
        image[38] = 0x29; // extended boot signature
        putBytes(39, "\x12\x34\x56\x78", 4);
        putBytes(43, "SCRATCH    ", 11);
        putBytes(54, "FAT12   ", 8);
        image[510] = 0x55;
        image[511] = char(0xAA);
        for (int fat : {1, 10}) {
            image[fat * 512] = char(0xF0);
            image[fat * 512 + 1] = char(0xFF);
            image[fat * 512 + 2] = char(0xFF);
        }
        return image;
    }

    void mountFat()
    {
        const QString imagePath = m_folder.path() + QStringLiteral("/fat.img");
        QFile image(imagePath);
        if (!image.open(QIODevice::WriteOnly) || image.write(fatImage()) != 2880 * 512) {
            m_skipReason = QStringLiteral("cannot write the FAT image");
            return;
        }
        image.close();
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int number = control >= 0 ? ::ioctl(control, LOOP_CTL_GET_FREE) : -1;
        if (control >= 0)
            ::close(control);
        if (number < 0) {
            m_skipReason = QStringLiteral("no loop device to mount a FAT image on");
            return;
        }
        const QByteArray device = "/dev/loop" + QByteArray::number(number);
        m_loop = ::open(device.constData(), O_RDWR | O_CLOEXEC);
        const int backing = ::open(QFile::encodeName(imagePath).constData(), O_RDWR | O_CLOEXEC);
        if (m_loop < 0 || backing < 0 || ::ioctl(m_loop, LOOP_SET_FD, backing) != 0) {
            if (backing >= 0)
                ::close(backing);
            m_skipReason = QStringLiteral("cannot attach the FAT image to a loop device");
            return;
        }
        ::close(backing);
        loop_info64 info {};
        info.lo_flags = LO_FLAGS_AUTOCLEAR; // the device frees itself at unmount
        ::ioctl(m_loop, LOOP_SET_STATUS64, &info);
        if (::mount(device.constData(), QFile::encodeName(m_path).constData(), "vfat", 0, nullptr) != 0) {
            m_skipReason = QStringLiteral("cannot mount vfat here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            ::ioctl(m_loop, LOOP_CLR_FD, 0);
            return;
        }
        m_mounted = true;
    }

    QTemporaryDir m_folder;
    QString m_path;
    QString m_skipReason;
    bool m_mounted = false;
    int m_loop = -1;
};
