-- Makes the session of the LV2 UI test in headless Ardour: one stereo track
-- "T" with the plug-in inserted. Prints the route's and the plug-in's IDs,
-- which name the plug-in's window in the session's GUI state.
--
--   ardour_ui_session.lua DIR URI

local dir, uri = arg[1], arg[2]
create_session(dir, "ui", 48000)
local track = Session:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
if plugin:isnil() then
  print("FAIL: Ardour does not find " .. uri)
  os.exit(1)
end
track:add_processor_by_index(plugin, 0, nil, true)
print("window P-" .. track:to_stateful():id():to_s() .. "-" .. plugin:to_stateful():id():to_s())
-- Lua's references to the session's objects must be gone before it closes.
track, plugin = nil, nil
collectgarbage()
collectgarbage()
Session:save_state("", false, false, false, false, false)
close_session()
