// SPDX-License-Identifier: MIT
#include "banner/glyphreader.h"
#include "banner/wholeread.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files held open at once: a full folder and the code-point files of a long text fit, and a
// process's descriptors (often 1,024) are not all taken.
constexpr int MaxHeldFiles = 128;

// Which file a name leads to. The file system gives the numbers, and some (network file systems,
// FUSE) can give a file put in another's place the number of the one held open; a new file has a
// change time of its own too. A file changed in place gets a new change time as well, and is then
// opened afresh once for nothing.
struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};

    static Identity of(const struct stat &info) { return {info.st_dev, info.st_ino, info.st_ctim}; }
    bool operator==(const Identity &other) const
    {
        return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

int openAt(int folder, const char *name, int flags)
{
    int fd;
    do
        fd = ::openat(folder, name, flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

void closeFile(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// An open file read with pread, so that a file held open is read from its start without a seek.
struct OpenFile
{
    int fd;
    qsizetype readAt(char *data, qsizetype size, qsizetype offset) const
    {
        ssize_t n;
        do
            n = ::pread(fd, data, std::size_t(size), off_t(offset));
        while (n < 0 && errno == EINTR);
        return n;
    }
    qint64 size() const
    {
        struct stat info;
        return ::fstat(fd, &info) == 0 ? qint64(info.st_size) : -1;
    }
};

// Opens name within folder (or a whole path with AT_FDCWD) as a regular file. Not blocking: opening
// a FIFO would otherwise wait for a writer forever. Links are followed, wherever they lead; what
// is found there must be a regular file like any other.
int openRegular(int folder, const char *name, Identity *identity)
{
    int fd = openAt(folder, name, O_RDONLY | O_NONBLOCK);
    struct stat info;
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)))
        closeFile(fd);
    if (fd >= 0)
        *identity = Identity::of(info);
    return fd;
}

} // namespace

struct GlyphReader::Held
{
    struct Slot
    {
        int fd = -1;
        quint64 owner = 0;
        Identity identity;
    };

    ~Held() { releaseAll(); }

    // Holds the folder that path names now, once a frame; every file held goes with a folder that
    // is gone or another in its place. False when it names no folder that can be held.
    bool follow(QByteArrayView path);
    void releaseFiles();
    void releaseAll();
    // The slot that holds the file, or nullptr when it holds none or has been given to another.
    Slot *slotOf(const Place &place);
    // The next slot in turn, made the file's; whoever held it before opens its file again.
    Slot *takeSlot(Place &place);

    int folder = -1;
    QByteArray folderPath;
    Identity folderIdentity;
    bool folderLookedAt = false; // in this frame
    std::array<Slot, MaxHeldFiles> slots;
    int nextSlot = 0;
    quint64 owners = 0;
};

bool GlyphReader::Held::follow(QByteArrayView path)
{
    if (folderLookedAt && path == folderPath)
        return folder >= 0;
    folderLookedAt = true;
    if (path != folderPath) {
        releaseAll();
        folderPath = path.toByteArray();
    }
    struct stat now;
    if (::stat(folderPath.constData(), &now) != 0 || !S_ISDIR(now.st_mode)) {
        // Nothing held on a folder that is gone: a removable disk it lived on can be unmounted.
        releaseAll();
        return false;
    }
    if (folder >= 0 && now.st_dev == folderIdentity.device && now.st_ino == folderIdentity.inode)
        return true;
    releaseAll();
#ifdef O_PATH
    // Only a place to open files from: needs no right to list the folder.
    constexpr int flags = O_PATH | O_DIRECTORY;
#else
    constexpr int flags = O_RDONLY | O_DIRECTORY;
#endif
    folder = openAt(AT_FDCWD, folderPath.constData(), flags);
    struct stat held;
    if (folder >= 0 && ::fstat(folder, &held) != 0)
        closeFile(folder);
    // What was opened is what is held; the path may have moved on meanwhile, and the next frame's
    // look at it will see.
    if (folder >= 0)
        folderIdentity = Identity::of(held);
    return folder >= 0;
}

void GlyphReader::Held::releaseFiles()
{
    for (Slot &slot : slots) {
        closeFile(slot.fd);
        slot.owner = 0;
    }
}

void GlyphReader::Held::releaseAll()
{
    releaseFiles();
    closeFile(folder);
}

GlyphReader::Held::Slot *GlyphReader::Held::slotOf(const Place &place)
{
    if (place.m_slot < 0 || place.m_slotOwner == 0)
        return nullptr;
    Slot &slot = slots[std::size_t(place.m_slot)];
    return slot.owner == place.m_slotOwner ? &slot : nullptr;
}

GlyphReader::Held::Slot *GlyphReader::Held::takeSlot(Place &place)
{
    place.m_slot = nextSlot;
    nextSlot = (nextSlot + 1) % MaxHeldFiles;
    Slot &slot = slots[std::size_t(place.m_slot)];
    closeFile(slot.fd);
    slot.owner = place.m_slotOwner = ++owners;
    return &slot;
}

GlyphReader::GlyphReader()
    : m_held(std::make_unique<Held>())
{}

GlyphReader::~GlyphReader() = default;

bool GlyphReader::holdsFiles()
{
    return true;
}

void GlyphReader::newFrame()
{
    m_held->folderLookedAt = false;
}

void GlyphReader::release()
{
    m_held->releaseAll();
    m_held->folderPath.clear();
}

qsizetype GlyphReader::read(Place &file, QByteArray &buffer)
{
    if (file.m_nameStart < 0)
        return -1;
    Held &held = *m_held;
    if (file.m_nameStart == 0 || !held.follow(QByteArrayView(file.m_native).first(file.m_nameStart))) {
        // No folder to hold: the whole path, opened for this read alone.
        Identity identity;
        OpenFile open{openRegular(AT_FDCWD, file.m_native.constData(), &identity)};
        const qsizetype size = open.fd >= 0 ? ReadWhole(open, buffer) : -1;
        closeFile(open.fd);
        return size;
    }
    const char *name = file.m_native.constData() + file.m_nameStart;
    Held::Slot *slot = held.slotOf(file);

    // Whether the name still leads to the file held: one look-up of the name, no open.
    struct stat now;
    if (::fstatat(held.folder, name, &now, 0) != 0 || !S_ISREG(now.st_mode)) {
        if (slot)
            closeFile(slot->fd);
        return -1;
    }
    if (slot && slot->fd >= 0 && Identity::of(now) == slot->identity) {
        OpenFile open{slot->fd};
        if (const qsizetype size = ReadWhole(open, buffer); size >= 0)
            return size;
        // A file held that cannot be read now (a network file system's stale file, say), or one
        // grown too large: once more, opened afresh.
    }
    if (!slot)
        slot = held.takeSlot(file);
    closeFile(slot->fd);
    slot->fd = openRegular(held.folder, name, &slot->identity);
    if (slot->fd < 0)
        return -1;
    OpenFile open{slot->fd};
    const qsizetype size = ReadWhole(open, buffer);
    if (size < 0)
        closeFile(slot->fd);
    return size;
}
