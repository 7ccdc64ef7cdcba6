// The language probes carry nothing but their version resource.
