"""The pictures and tables of a landing campaign's report, one picture a module, drawn as SVG with the
standard library alone (tools/campaign_report.py assembles the page)."""
