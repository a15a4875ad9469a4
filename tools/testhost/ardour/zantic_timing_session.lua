ardour { ["type"] = "SessionInit", name = "Zantic Timing",
	description = [[The timing test's new session: the take imported as a track at zero, the plug-in inserted on it, as Ardour's import and plug-in insert do]] }

-- Ardour runs this once on the session "ardour -N <session> -T 'Zantic Timing'" makes. The take
-- and the answer live in the plug-in's control folder (ZANTIC_TEST_CONTROL); the answer "session"
-- appears whole: 1 and the facts of the imported region, or 0 and the reason.
function factory () return function ()
	local control = os.getenv ("ZANTIC_TEST_CONTROL")
	local function reply (text)
		local f = io.open (control .. "/session.part", "w"); f:write (text); f:close ()
		os.rename (control .. "/session.part", control .. "/session")
	end

	local files = C.StringVector ()
	files:push_back (control .. "/take.wav")
	local at = Temporal.timepos_t (0)
	Editor:do_import (files, Editing.ImportDistinctFiles, Editing.ImportAsTrack, ARDOUR.SrcQuality.SrcBest,
		ARDOUR.MidiTrackNameSource.SMFTrackName, ARDOUR.MidiTempoMapDisposition.SMFTempoIgnore, at, ARDOUR.PluginInfo (), ARDOUR.Track (), false)

	local route = Session:route_by_name ("take")
	if route:isnil () then reply ("0 the import made no track") return end
	local track = route:to_track ()
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Zantic Drums", ARDOUR.PluginType.VST3, "")
	if plugin:isnil () then reply ("0 Ardour does not know the plug-in") return end
	track:add_processor_by_index (plugin, 0, nil, true)

	-- An edit of Ardour's own, on its undo history: a key that reaches Ardour's window as Ctrl+Z undoes it.
	for region in track:playlist ():region_list ():iter () do
		Session:begin_reversible_command ("zantic probe")
		region:to_stateful ():clear_changes ()
		region:set_locked (true)
		Session:add_stateful_diff_command (region:to_statefuldestructible ())
		Session:commit_reversible_command (nil)
	end

	-- The editor's mixer strip, where the user double-clicks the plug-in to open its window.
	Editor:access_action ("Editor", "show-editor-mixer")

	local facts = "1\n"
	for region in track:playlist ():region_list ():iter () do
		facts = facts .. "region_position=" .. region:position ():samples () .. "\nregion_start=" .. region:start ():samples ()
			.. "\nregion_length=" .. region:length ():samples () .. "\n"
	end
	reply (facts)
end end
