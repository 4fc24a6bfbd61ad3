"""Signal section of the scripted run: routes a few signals through a small
SignalRouter and drains its queue, printing what the SDK would act on."""


def run(kernel_module):
    RuntimeSignal = kernel_module.RuntimeSignal
    router = kernel_module.SignalRouter(3)

    print("== signals")
    print("router bound: 3 queued signals")

    def send(signal, is_running):
        disposition = router.ingest(signal, is_running)
        state = "running" if is_running else "idle   "
        key = "" if signal.dedupe_key is None else f"key={signal.dedupe_key!r}"
        print(f"  {state} {signal.urgency:<8} {signal.summary!r:<27} {key:<16} -> {disposition}")
        return disposition

    # Each urgency, with and without a run in progress.
    for is_running in (False, True):
        send(RuntimeSignal("heartbeat", "low", "agent heartbeat"), is_running)
        send(RuntimeSignal("gateway", "high", "user message on gateway"), is_running)
        send(RuntimeSignal("custom", "critical", "operator abort request"), is_running)

    # Normal signals go to the queue, ordered by time, not by arrival.
    send(RuntimeSignal("cron", "normal", "nightly report", signal_type="job",
                       payload='{"job": "report", "day": 12}', dedupe_key="report-12",
                       timestamp_ms=3000.0), False)
    send(RuntimeSignal("cron", "normal", "hourly sync", signal_type="job",
                       payload='{ "job" : "sync" }', timestamp_ms=1000.0), True)
    # The same dedupe key again: ignored, whatever its urgency.
    send(RuntimeSignal("cron", "critical", "nightly report (retry)", dedupe_key="report-12",
                       timestamp_ms=3500.0), False)
    # Names outside the tables fall back: source custom, urgency normal.
    send(RuntimeSignal("Webhook", "URGENT", "webhook delivery", payload="{not json",
                       timestamp_ms=2000.9), False)
    # The queue now holds 3 signals: a fourth normal one is dropped, nothing evicted.
    send(RuntimeSignal("gateway", "normal", "early but late to arrive", timestamp_ms=10.0), False)
    print(f"  queue depth: {router.depth()}")

    print("  draining the queue:")
    while (signal := router.next()) is not None:
        print(f"    t={signal.timestamp_ms:>7.1f} {signal.urgency:<7} {signal.source:<7} {signal.signal_type:<5} "
              f"{signal.summary!r:<20} payload={signal.payload}")
    print(f"  queue depth: {router.depth()}")

    router.clear_dedup()
    again = send(RuntimeSignal("cron", "normal", "nightly report", dedupe_key="report-12",
                               timestamp_ms=4000.0), False)
    print(f"  after clear_dedup the key routes again: {again}")

