/*
 * Reports sound sources that appear or vanish while the watch lives. Start subscribes to source
 * events, then fills a table of the sources already present without reporting them. Later a new
 * index is looked up for its name and a removed one is resolved from the table, which the loop's
 * callbacks keep up to date.
 */
#include "platform/dsound/SoundSourceWatch.h"

#include "platform/dsound/detail/PulseLoop.h"
#include "platform/win/Log.h"

#include <map>

struct CSoundSourceWatch::Impl {
    rf::dsound::CPulseLoop loop;
    Handler handler;
    // The names by index: a removal names only the index.
    std::map<std::uint32_t, std::string> names;
    bool listed = false;

    // Stops the loop explicitly because names is destroyed before loop, and a callback still
    // running would use it.
    ~Impl() { loop.Stop(); }

    static void OnListed(pa_context*, const pa_source_info* info, int eol, void* user) {
        auto* self = static_cast<Impl*>(user);
        // Non-zero at the end of the list and also on an error, so Start is woken in both cases.
        if (eol) {
            self->listed = true;
            self->loop.Signal();
            return;
        }
        if (info && info->name)
            self->names[info->index] = info->name;
    }

    // A source may be in the table already if it appeared while the list was being read; it then
    // counts as present from the start. One that is gone before the answer comes gives no info and
    // is ignored.
    static void OnArrived(pa_context*, const pa_source_info* info, int eol, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (eol || !info || !info->name || self->names.count(info->index))
            return;
        self->names[info->index] = info->name;
        self->handler(Change::Arrived, info->name);
    }

    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                        void* user) {
        auto* self = static_cast<Impl*>(user);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE)
            return;
        switch (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
        case PA_SUBSCRIPTION_EVENT_NEW:
            // The event carries just an index, so the name is asked for and the report waits for
            // OnArrived. Releasing the operation does not cancel it.
            if (pa_operation* op =
                    pa_context_get_source_info_by_index(context, index, &OnArrived, self))
                pa_operation_unref(op);
            break;
        case PA_SUBSCRIPTION_EVENT_REMOVE: {
            const auto it = self->names.find(index);
            if (it == self->names.end())
                break;
            // Copied first, since erasing the entry destroys the string. If index 7 was stored as
            // "mic", its removal reports "mic" and frees 7 for a later source.
            const std::string name = it->second;
            self->names.erase(it);
            self->handler(Change::Removed, name);
            break;
        }
        default:
            break;
        }
    }
};

CSoundSourceWatch::CSoundSourceWatch(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
CSoundSourceWatch::~CSoundSourceWatch() = default;

std::unique_ptr<CSoundSourceWatch> CSoundSourceWatch::Start(Handler handler) {
    auto impl = std::make_unique<Impl>();
    // Set before the callbacks are registered, as an event may call it while Start is still
    // waiting for the list.
    impl->handler = std::move(handler);
    if (!impl->loop.Connect("source watch"))
        return nullptr;
    rf::dsound::CPulseLoop::Lock lock(impl->loop);
    pa_context* context = impl->loop.Context();
    pa_context_set_subscribe_callback(context, &Impl::OnEvent, impl.get());
    // Subscribed before listing, so that no source slips between the two; the list then
    // holds the ones there already, and events about them are ignored.
    pa_operation* subscribe =
        pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr);
    pa_operation* list = pa_context_get_source_info_list(context, &Impl::OnListed, impl.get());
    if (!subscribe || !list) {
        LogWarning("dsound", "source watch: the server refused (%s)",
                   pa_strerror(pa_context_errno(context)));
        if (subscribe)
            pa_operation_unref(subscribe);
        if (list)
            pa_operation_unref(list);
        return nullptr;
    }
    pa_operation_unref(subscribe);
    // The operation's state is checked as well, so a list that is cancelled and never reaches
    // OnListed does not keep the loop going.
    while (!impl->listed && pa_operation_get_state(list) == PA_OPERATION_RUNNING)
        impl->loop.Wait();
    pa_operation_unref(list);
    return std::unique_ptr<CSoundSourceWatch>(new CSoundSourceWatch(std::move(impl)));
}
