-- Run by ardour7-lua (Ardour's headless Lua session host) from check.sh.
-- ZAVRO_PHASE=create: a new session with ZAVRO on a stereo track; roll 3 s, stop, save, close.
-- ZAVRO_PHASE=reload: open that session (Ardour restores the plug-in's state while it is already
-- processing), roll 1 s, save under a new name, close.
local dir = os.getenv("ZAVRO_SESSION_DIR")
local phase = os.getenv("ZAVRO_PHASE")
local name = "zavro-check"

AudioEngine:set_backend("None (Dummy)", "", "")

local function roll(s, us)
  s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(us)
  print("zavro-check: rolled, transport at sample " .. s:transport_sample())
  s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(300000)
end

if phase == "create" then
  local s = create_session(dir, name, 48000)
  assert(s, "could not create the session")
  local tracks = s:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  local plugin = ARDOUR.LuaAPI.new_plugin(s, "ZAVRO", ARDOUR.PluginType.VST3, "")
  assert(not plugin:isnil(), "ZAVRO not found (scan first)")
  assert(tracks:front():add_processor_by_index(plugin, 0, nil, true), "could not add the plug-in")
  print("zavro-check: plug-in added: " .. plugin:display_name())
  roll(s, 3000000)
  s:save_state("", false, false, false, false, false)
  print("zavro-check: saved")
  -- Ardour only tears the plug-in down when no Lua reference to it is left.
  plugin = nil
  tracks = nil
  collectgarbage()
else
  local s = load_session(dir, name)
  assert(s, "could not reopen the session")
  print("zavro-check: reopened")
  roll(s, 1000000)
  s:save_state(name .. "-reloaded", false, false, false, false, false)
  print("zavro-check: saved as " .. name .. "-reloaded")
end
close_session()
print("zavro-check: closed")
quit()
